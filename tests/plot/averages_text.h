// Averages-file text for the plotter's tests: a small good file to start from and edit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/averages_file.h"

namespace plot_test {

// The lines, without line ends, of a good three-point file titled "PIPE RUN 7".
std::vector<std::string> SmallFileLines();

// One row of the file from its six field texts (each 12 characters).
std::string Row(const std::vector<std::string>& fields);

std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n");

std::string ReadFixture(const std::string& name);

// The file of the lines joined with CR LF; a file that cannot be read fails the test.
plot::AveragesFile Parse(const std::vector<std::string>& lines);

}  // namespace plot_test
