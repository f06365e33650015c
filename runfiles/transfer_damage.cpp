// Finding and undoing a transfer's damage, byte by byte.
#include "runfiles/transfer_damage.h"

namespace runfiles {
namespace {

// Recognises the traces that copying leaves in a stored text file and rebuilds the text with CR LF
// line ends. UndoTransfer strips the padding at the end first, then repairs the line ends and
// records each kind of damage it meets. It leaves a missing last line end missing; WithLastLineEnd
// adds it for callers that want to treat the last line as whole. One table of kinds supplies both
// the words and the keys, which therefore come out in the same order.
constexpr char CTRL_Z = '\x1a';

struct DamageKind {
  // Points to the flag within TransferDamage. A new kind needs a row in the table below and a
  // place in Any() as well.
  bool TransferDamage::*found;
  const char* words;
  const char* key;
};

constexpr DamageKind KINDS[] = {
    {&TransferDamage::lineFeedEnds, "LF instead of CR LF", "lf-line-ends"},
    {&TransferDamage::doubledCarriageReturns, "CR CR LF instead of CR LF", "cr-cr-lf-line-ends"},
    {&TransferDamage::lastLineEndMissing, "no CR LF after the last line", "no-last-line-end"},
    {&TransferDamage::trailingCtrlZ, "trailing Ctrl-Z", "trailing-ctrl-z"},
    {&TransferDamage::nulPadding, "NUL padding", "nul-padding"},
};

}  // namespace

std::string DamageWords(const TransferDamage& damage) {
  std::string words;
  for (const DamageKind& kind : KINDS) {
    if (damage.*kind.found) words += (words.empty() ? "" : ", ") + std::string(kind.words);
  }
  return words;
}

std::vector<std::string> DamageKeys(const TransferDamage& damage) {
  std::vector<std::string> keys;
  for (const DamageKind& kind : KINDS) {
    if (damage.*kind.found) keys.emplace_back(kind.key);
  }
  return keys;
}

UndoneTransfer UndoTransfer(std::string_view stored) {
  UndoneTransfer undone;
  std::size_t end = stored.size();
  // The run may mix both bytes, and each sets its own flag. Those followed by other data are not
  // touched.
  while (end > 0 && (stored[end - 1] == CTRL_Z || stored[end - 1] == '\0')) {
    (stored[end - 1] == CTRL_Z ? undone.damage.trailingCtrlZ : undone.damage.nulPadding) = true;
    --end;
  }
  std::string& text = undone.text;
  // Leaves some room for the CRs added when the lines end in LF alone.
  text.reserve(end + end / 64);
  for (std::size_t i = 0; i < end; ++i) {
    if (stored[i] != '\n') {
      text += stored[i];
      continue;
    }
    std::size_t carriageReturns = 0;
    // Counts in the text built so far; the LF of the line before stops the count.
    while (carriageReturns < text.size() && text[text.size() - 1 - carriageReturns] == '\r') {
      ++carriageReturns;
    }
    if (carriageReturns == 0) {
      undone.damage.lineFeedEnds = true;
      text += '\r';
    } else if (carriageReturns == 2) {
      undone.damage.doubledCarriageReturns = true;
      text.pop_back();
    }
    text += '\n';
  }
  // A file of padding only leaves an empty text, which has no last line to complete.
  if (!text.empty() && text.back() != '\n') undone.damage.lastLineEndMissing = true;
  return undone;
}

std::string WithLastLineEnd(const UndoneTransfer& undone) {
  if (!undone.damage.lastLineEndMissing) return undone.text;
  std::string text = undone.text;
  // A file cut between CR and LF lacks only the LF.
  if (text.back() != '\r') text += '\r';
  return text + '\n';
}

}  // namespace runfiles
