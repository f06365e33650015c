// Helpers of the run check tests: a temporary folder, runs written byte by byte, and
// the real programs run through the shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace check_support {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

using Folder = test_support::TemporaryDirectory;

std::string ShellQuote(const std::string& word);

// Runs a program with its arguments in folder, standard input from `input`.
CommandResult RunIn(const Folder& folder, const std::string& program,
                    const std::vector<std::string>& arguments, const std::string& input = "");

// The five blocks of one point, 512 samples each, as the sample file stores them.
std::string PointBytes(const std::vector<std::vector<std::int32_t>>& blocks);
// A point whose five blocks each hold one value throughout.
std::string ConstantPointBytes(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                               std::int32_t e);

// A run description: title, the count line and the position lines, each ended by CR LF.
std::string DescriptionText(const std::string& title, const std::string& countLine,
                            const std::vector<std::string>& positionLines);

// Averages NAME.DT1 and NAME.DT2 in folder into NAME.TAV with the real program.
CommandResult Average(const Folder& folder, const std::string& name);

}  // namespace check_support
