// The refills of a text unit, one buffer at a time, as the program's record I/O makes them.
#include "runfiles/text_unit_records.h"

#include <cstddef>

#include "recordio/text_unit.h"

namespace runfiles {
namespace {

bool IsPadding(char c) { return c == '\x1a' || c == '\0'; }

}  // namespace

std::string DeliveredText(std::string_view fileBytes) {
  constexpr std::size_t ASKED = recordio::UNIT_BUFFER_SIZE;
  std::string delivered;
  std::size_t at = 0;
  bool endedInLineFeed = true;
  for (;;) {
    std::string_view piece = fileBytes.substr(std::min(at, fileBytes.size()), ASKED);
    std::size_t kept = piece.size();
    while (kept > 0 && IsPadding(piece[kept - 1])) --kept;
    const bool droppedRun = kept != piece.size();
    // The unit steps back over the run, so the next refill starts at its first byte.
    at += kept;
    if (kept == 0) {
      // Nothing obtained: a last line without its line end is still a record; after that
      // the file has ended.
      if (endedInLineFeed) return delivered;
      delivered += '\n';
      endedInLineFeed = true;
      continue;
    }
    delivered.append(piece.substr(0, kept));
    // A short refill of a regular file is its end, unless a run was left out of it.
    if (kept < ASKED && delivered.back() != '\n' && !droppedRun) delivered += '\n';
    endedInLineFeed = delivered.back() == '\n';
  }
}

}  // namespace runfiles
