// What copies and text-mode transfers do to an averages file, found and undone. verify,
// average and the report name the same damage with the same words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runfiles {

struct TransferDamage {
  bool lineFeedEnds = false;            // LF instead of CR LF
  bool doubledCarriageReturns = false;  // CR CR LF instead of CR LF
  bool lastLineEndMissing = false;      // the last line without its CR LF
  bool trailingCtrlZ = false;
  bool nulPadding = false;
  bool Any() const {
    return lineFeedEnds || doubledCarriageReturns || lastLineEndMissing || trailingCtrlZ ||
           nulPadding;
  }
};

// "LF instead of CR LF, NUL padding": each kind found, in plain words.
std::string DamageWords(const TransferDamage& damage);

// The same as names for JSON: "lf-line-ends", "nul-padding", ...
std::vector<std::string> DamageKeys(const TransferDamage& damage);

struct UndoneTransfer {
  std::string text;  // CR LF line ends, no trailing Ctrl-Z or NUL; a last line without its
                     // line end is left so (damage.lastLineEndMissing), as it may be cut short
  TransferDamage damage;
};

// Undoes the damage of a transfer: the trailing run of Ctrl-Z and NUL is dropped, and LF or
// CR CR LF line ends become CR LF.
UndoneTransfer UndoTransfer(std::string_view stored);

// The undone text with its last line end given back.
std::string WithLastLineEnd(const UndoneTransfer& undone);

}  // namespace runfiles
