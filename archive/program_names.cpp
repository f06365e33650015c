// The names the averaging program takes for devices.
#include "archive/program_names.h"

namespace archive {
namespace {

// Matches file names against the device list, folding ASCII letters only, whatever the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (Upper(left[i]) != Upper(right[i])) return false;
  }
  return true;
}

}  // namespace

bool IsDeviceName(std::string_view name) {
  // With no full stop rfind gives npos, so the whole name is compared; "con.a.txt" leaves "con.a",
  // no match.
  std::string_view base = name.substr(0, name.rfind('.'));
  for (std::string_view device : DEVICE_NAMES) {
    if (SameLetters(base, device)) return true;
  }
  return false;
}

}  // namespace archive
