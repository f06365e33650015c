// Comparing a stored averages file with the one computed again from its run: one verdict,
// with what it rests on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averages/averages_reader.h"
#include "runfiles/transfer_damage.h"

namespace runfiles {

enum class Verdict {
  IDENTICAL,
  TRANSFER_DAMAGE,
  DIFFERENT,
  HEADER_DIFFERENT,
  TRUNCATED,
  NOT_RECOMPUTABLE,
};
constexpr std::size_t VERDICT_COUNT = 6;

// The names the verdicts have in reports and in JSON.
std::string_view VerdictName(Verdict verdict);

struct FieldDifference {
  std::size_t point = 0;  // 1-based
  averages::Column column = averages::Y;
  std::string stored;
  std::string recomputed;
  std::optional<double> relativeDifference;  // empty when a side is no number
};

constexpr std::size_t DIFFERENCES_SHOWN = 5;

struct Comparison {
  Verdict verdict = Verdict::IDENTICAL;
  TransferDamage damage;  // found also beside other differences
  // header-different: the line (1-based) and which of the header lines it is
  std::size_t headerLine = 0;
  std::string headerWhat;
  std::string storedLine;
  std::string recomputedLine;
  // different and truncated
  std::size_t expectedRows = 0;
  std::size_t storedRows = 0;                // whole rows in the stored file
  std::size_t differingRows = 0;             // among the rows both have
  std::vector<FieldDifference> differences;  // the first DIFFERENCES_SHOWN fields that differ
  std::size_t extraLines = 0;                // stored lines after the last row
};

Comparison CompareAverages(std::string_view stored, std::string_view recomputed);

}  // namespace runfiles
