// The small averages file that the plotter's tests start from.
#include "averages_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plot_test {

// Builds, joins and parses the averages texts that tests start from. A test edits the lines of
// SmallFileLines, or replaces one with the result of Row, and turns them into a file with
// JoinLines, or with Parse, which joins and reads them in one call.
std::vector<std::string> SmallFileLines() {
  std::string title = "PIPE RUN 7";
  // Eighty characters is the longest title line accepted; the parser tests expect 81 to be
  // refused.
  title.resize(80, ' ');
  return {
      "",
      title,
      "    3 Y points   Freq 2.500 Hz",
      "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) ",
      "   5.0000E-01  1.2000E+04 -1.5000E+01  3.5000E+06  1.4000E+06 -9.5000E+05",
      "   1.0000E+01  1.8000E+04  2.0000E+01  1.0000E+06  4.0000E+05 -3.0000E+05",
      "   6.0000E+01  2.0000E+04  5.0000E+01  7.0000E+04  3.0000E+04 -1.0000E+03",
  };
}

std::string Row(const std::vector<std::string>& fields) {
  std::string row = " ";
  for (const std::string& field : fields) row += field;
  return row;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

std::string ReadFixture(const std::string& name) {
  // Binary mode keeps CR LF intact on platforms that translate line ends.
  std::ifstream in(std::string(PLOT_FIXTURE_DIR) + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

plot::AveragesFile Parse(const std::vector<std::string>& lines) {
  plot::ParseResult result = plot::ParseAverages(JoinLines(lines));
  // The message is evaluated only on failure, so an empty error is not dereferenced.
  EXPECT_FALSE(result.error) << result.error->message;
  return result.file;
}

}  // namespace plot_test
