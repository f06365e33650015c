// traverse-plot: draws the profiles of an averages file as an SVG picture.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plot/atomic_file.h"
#include "plot/averages_file.h"
#include "plot/file_access.h"
#include "plot/output_refusal.h"
#include "plot/profile_picture.h"
#include "project_version.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_INPUT = 1;  // unreadable or malformed averages file, failed write
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "Usage: traverse-plot [OPTIONS] AVERAGES.TAV [OUTPUT.svg]\n";
constexpr const char* HELP =
    "\n"
    "Draws the profiles of an averages file (.TAV) as an SVG picture: U, V and the\n"
    "moments u'u', v'v' and u'v' against Y, each velocity with an axis of its own. Y is\n"
    "shown in mm, velocities in m/s and moments in m^2/s^2. Titles are read as code\n"
    "page 437.\n"
    "\n"
    "The picture goes to OUTPUT.svg or, when no output name is given, to standard\n"
    "output. An existing OUTPUT.svg is kept unless --force is given; the picture is\n"
    "written to a temporary file beside it and renamed into place, so a failed write\n"
    "leaves nothing half-written. Nothing is written when the averages file is\n"
    "unreadable or malformed. Values shown as asterisks are left out, with a warning.\n"
    "OUTPUT.svg may not be the averages file, nor end in .DT1, .DT2 or .TAV, so that\n"
    "no file of a run is ever replaced, --force or not.\n"
    "\n"
    "Options:\n"
    "  --force       replace OUTPUT.svg if it exists\n"
    "  --log-y       draw Y on a logarithmic axis; points at Y <= 0 are left out\n"
    "  -h, --help    show this text and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of options (for file names that begin with '-')\n"
    "\n"
    "Exit status:\n"
    "  0  picture written\n"
    "  1  unreadable or malformed averages file, no point to plot, existing output\n"
    "     file, or failed write\n"
    "  2  wrong command line, or an output name that a run's file has or could have\n";

void Complain(const std::string& message) {
  std::fprintf(stderr, "traverse-plot: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
  Complain(message);
  std::fputs("Try 'traverse-plot --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

std::string Where(const std::string& path, int lineNumber) {
  return lineNumber > 0 ? path + ":" + std::to_string(lineNumber) : path;
}

void WarnAboutMissingValues(const std::string& path, const plot::AveragesFile& file,
                            const plot::PictureOptions& options) {
  if (!file.frequency) {
    Complain(Where(path, 3) + ": frequency shown as asterisks; it is left out of the title");
  }
  for (const plot::ProfileRow& row : file.rows) {
    if (row.values[plot::Y] && !plot::IsPlottable(row, options)) {
      Complain(Where(path, row.lineNumber) +
               ": Y is 0 or negative; the point is left out of the logarithmic axis");
    }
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
  plot::PictureOptions options;
  bool replaceExisting = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return EXIT_OK;
    }
    if (!optionsEnded && argument == "--version") {
      std::fputs("traverse-plot " TRAVERSE_VERSION "\n", stdout);
      return EXIT_OK;
    }
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument == "--force") {
      replaceExisting = true;
    } else if (!optionsEnded && argument == "--log-y") {
      options.logarithmicY = true;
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
  if (!outputPath.empty()) {
    if (std::optional<std::string> refusal = plot::OutputRefusal(outputPath, {inputPath})) {
      return UsageError(outputPath + ": not written: " + *refusal);
    }
  }
  // Refused before any work; the final placing of the file checks again.
  if (!outputPath.empty() && !replaceExisting && plot::NameIsTaken(outputPath)) {
    Complain(outputPath + ": cannot write: " + plot::TARGET_EXISTS_REASON);
    return EXIT_BAD_INPUT;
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
  if (!plot::HasPlottablePoint(parsed.file, options)) {
    std::string why = parsed.file.rows.empty()
                          ? "the point count is " + std::to_string(parsed.file.pointCount)
                      : options.logarithmicY ? "no Y above 0 for the logarithmic axis"
                                             : "every Y is shown as asterisks";
    Complain(inputPath + ": no point to plot (" + why + ")");
    return EXIT_BAD_INPUT;
  }
  WarnAboutMissingValues(inputPath, parsed.file, options);

  plot::FileOutcome written = plot::WriteOutput(
      outputPath, plot::RenderProfilePicture(parsed.file, options), replaceExisting);
  if (!written.ok) {
    Complain((outputPath.empty() ? std::string("standard output") : outputPath) +
             ": cannot write: " + written.reason);
    return EXIT_BAD_INPUT;
  }
  return EXIT_OK;
}
