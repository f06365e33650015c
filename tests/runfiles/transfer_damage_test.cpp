// Undoing a transfer's line-end damage: only the exact damaged forms are taken for damage.
#include "runfiles/transfer_damage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TransferDamage, OnlyTheExactDamagedLineEndsAreUndone) {
  struct Case {
    std::string stored;
    std::string text;
    bool lineFeed;
    bool doubledCr;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n", false, false},
      {"a\nb\r\n", "a\r\nb\r\n", true, false},
      {"a\r\r\nb\r\n", "a\r\nb\r\n", false, true},
      // Three CRs are not a doubled CR: the line is left as it is.
      {"a\r\r\r\nb\r\n", "a\r\r\r\nb\r\n", false, false},
  };
  for (const Case& c : cases) {
    const runfiles::UndoneTransfer undone = runfiles::UndoTransfer(c.stored);
    EXPECT_EQ(undone.text, c.text) << c.text;
    EXPECT_EQ(undone.damage.lineFeedEnds, c.lineFeed) << c.text;
    EXPECT_EQ(undone.damage.doubledCarriageReturns, c.doubledCr) << c.text;
  }
}

}  // namespace
