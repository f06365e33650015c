// Help as every tool of the project writes it, for command lines built with CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace commandline {

// A usage line, the description, the options in aligned columns, the verbs when there are
// any, and the exit statuses (the command's footer).
std::shared_ptr<CLI::FormatterBase> HouseHelpFormatter();

}  // namespace commandline
