// traverse-plot: draws the profiles of an averages file as an SVG picture.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plot/averages_file.h"
#include "plot/file_access.h"
#include "plot/profile_picture.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_INPUT = 1;  // unreadable or malformed averages file, failed write
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "Usage: traverse-plot AVERAGES.TAV [OUTPUT.svg]\n";
constexpr const char* HELP =
    "Draws the profiles of an averages file (.TAV) as an SVG picture: U and V against Y\n"
    "in one panel, the moments u'u', v'v' and u'v' against Y in the other. Y is shown\n"
    "in mm, velocities in m/s and moments in m^2/s^2.\n"
    "\n"
    "The picture goes to OUTPUT.svg, which is replaced if it exists, or to standard\n"
    "output when no output name is given. Nothing is written when the averages file is\n"
    "unreadable or malformed. Values that the file shows as asterisks are left out of\n"
    "the picture, with a warning.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this text and exit\n"
    "  --          end of options (for file names that begin with '-')\n"
    "\n"
    "Exit status: 0 picture written, 1 unreadable or malformed averages file or failed\n"
    "write, 2 wrong command line.\n";

void Complain(const std::string& message) {
  std::fprintf(stderr, "traverse-plot: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
  Complain(message);
  std::fprintf(stderr, "%sTry 'traverse-plot --help' for more information.\n", USAGE);
  return EXIT_USAGE;
}

std::string Where(const std::string& path, int lineNumber) {
  return lineNumber > 0 ? path + ":" + std::to_string(lineNumber) : path;
}

void WarnAboutMissingValues(const std::string& path, const plot::AveragesFile& file) {
  if (!file.frequency) {
    Complain(Where(path, 3) + ": frequency shown as asterisks; it is left out of the title");
  }
  for (const plot::ProfileRow& row : file.rows) {
    for (std::size_t column = 0; column < plot::COLUMN_COUNT; ++column) {
      if (row.values[column]) continue;
      std::string what = std::string(plot::COLUMN_NAMES[column]) + " shown as asterisks; ";
      what += column == plot::Y ? "the whole point is left out" : "the value is left out";
      Complain(Where(path, row.lineNumber) + ": " + what);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return EXIT_OK;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
      return UsageError("unknown option '" + std::string(argument) + "'");
    } else {
      names.emplace_back(argument);
    }
  }
  if (names.empty()) return UsageError("no averages file named");
  if (names.size() > 2) return UsageError("too many file names");
  for (const std::string& name : names) {
    if (name.empty()) return UsageError("empty file name");
  }
  const std::string& inputPath = names[0];
  std::string outputPath = names.size() == 2 ? names[1] : "";
  if (!outputPath.empty() && plot::IsSameFile(inputPath, outputPath)) {
    return UsageError("the output would overwrite the averages file " + inputPath);
  }

  std::string content;
  plot::FileOutcome read = plot::ReadInputFile(inputPath, content);
  if (!read.ok) {
    Complain(inputPath + ": cannot read: " + read.reason);
    return EXIT_BAD_INPUT;
  }
  plot::ParseResult parsed = plot::ParseAverages(content);
  if (parsed.error) {
    Complain(Where(inputPath, parsed.error->lineNumber) + ": " + parsed.error->message);
    return EXIT_BAD_INPUT;
  }
  if (!plot::HasPlottablePoint(parsed.file)) {
    Complain(inputPath + (parsed.file.rows.empty()
                              ? ": no point to plot (the point count is " +
                                    std::to_string(parsed.file.pointCount) + ")"
                              : ": no point to plot (every Y is shown as asterisks)"));
    return EXIT_BAD_INPUT;
  }
  WarnAboutMissingValues(inputPath, parsed.file);

  plot::FileOutcome written =
      plot::WriteOutput(outputPath, plot::RenderProfilePicture(parsed.file));
  if (!written.ok) {
    Complain((outputPath.empty() ? std::string("standard output") : outputPath) +
             ": cannot write: " + written.reason);
    return EXIT_BAD_INPUT;
  }
  return EXIT_OK;
}
