// Help as every tool of the project writes it, for command lines built with CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace commandline {

// A usage line, the description, the options in aligned columns, the verbs when there are
// any, and the exit statuses (the command's footer).
std::shared_ptr<CLI::FormatterBase> HouseHelpFormatter();

// Parses the command line's words (the program's name first) into tool. Nothing when the
// tool is to go on; else the status to end with: 0 once --help has shown the help on
// standard output, or what usageError makes of the parser's complaint.
std::optional<int> ParseCommandLine(CLI::App& tool, const std::vector<std::string>& words,
                                    const std::function<int(const std::string&)>& usageError);

}  // namespace commandline
