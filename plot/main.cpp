// traverse-plot: draws the profiles of an averages file as an SVG picture.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averages/averages_layout.h"
#include "commandline/house_help.h"
#include "plot/averages_file.h"
#include "plot/profile_picture.h"
#include "project_version.h"
#include "runfiles/line_text.h"
#include "runfiles/output_refusal.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"
#include "toolos/atomic_file.h"
#include "toolos/file_names.h"

namespace {

// Turns a command line into one SVG picture. The parser fills a CommandLine, TakeOutputName
// separates the picture's name from the inputs, and Plot loads and checks every run, renders the
// picture as one string and writes it last. Because of that order, a bad input ends the program
// before any output is touched. Problems go to standard error through Complain, and the exit
// status tells a wrong command line (2) from bad data or a failed write (1).
constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_INPUT = 1;  // unreadable or malformed averages file, failed write
constexpr int EXIT_USAGE = 2;

constexpr const char* DESCRIPTION =
    "Draws the profiles of an averages file (.TAV) as an SVG picture: U, V and the\n"
    "moments u'u', v'v' and u'v' against Y, each velocity with an axis of its own. Y is\n"
    "shown in mm, velocities in m/s and moments in m^2/s^2. Titles are read as code\n"
    "page 437.\n"
    "\n"
    "Given several averages files, it draws every run in the same five panels (U, V,\n"
    "u'u', v'v', u'v' against Y), each run in a colour, marker and line of its own, with\n"
    "a legend of the runs' names and titles and axes that hold them all. --normalize\n"
    "plots U/Ue against Y/delta99, Ue being the free-stream velocity (the mean U of the\n"
    "outermost points that differ by less than 1%, else the largest U) and delta99 the\n"
    "Y at which U reaches 0.99 Ue, interpolated linearly from the wall (Y = 0, U = 0)\n"
    "outwards; V is divided by Ue and the moments by Ue^2. A run without delta99 is\n"
    "left out of a normalized picture, with a warning.\n"
    "\n"
    "The picture goes to the file named by -o or by a last name that does not end in\n"
    ".TAV, else to standard output. An existing picture file is kept unless --force is\n"
    "given; the picture is written to a temporary file beside it and renamed into\n"
    "place, so a failed write leaves nothing half-written. Nothing is written when an\n"
    "averages file is unreadable or malformed. Values shown as asterisks are left out,\n"
    "with a warning. After a word --, every word is a file name.\n"
    "\n"
    "The picture may not be an averages file read, nor end in .DT1, .DT2 or .TAV, so\n"
    "that no file of a run is ever replaced, --force or not.";

constexpr const char* EXIT_STATUS =
    "  0  picture written\n"
    "  1  unreadable or malformed averages file, no point to plot, existing output\n"
    "     file, or failed write\n"
    "  2  wrong command line, or an output name that a run's file has or could have";

// The parser writes straight into these fields. TakeOutputName may then move the last entry of
// names to output, and only after that does names hold nothing but averages files. An empty output
// stands for standard output.
struct CommandLine {
  std::vector<std::string> names;
  std::string output;
  bool replaceExisting = false;
  plot::PictureOptions picture;
};

void Complain(const std::string& message) {
  std::string line = "traverse-plot: " + runfiles::ShownInLine(message) + "\n";
  // Written by length and not as a format string, so a percent sign in a file name is printed as
  // it is.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Serves both as the callback of ParseCommandLine and for the errors TakeOutputName finds, so both
// end with the same hint and status.
int UsageError(const std::string& message) {
  Complain(message);
  std::fputs("Try 'traverse-plot --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

// Line numbers count from 1; 0 or less means the message concerns the file as a whole, and the
// path stands alone.
std::string Where(const std::string& path, int lineNumber) {
  return lineNumber > 0 ? path + ":" + std::to_string(lineNumber) : path;
}

// Only name is folded to lower case, and only its ASCII letters, so ending must be given in lower
// case: "RUN.TAV" matches ".tav", but nothing with letters would match ".TAV".
bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  // Without this check the subtraction below would wrap around for a name shorter than the ending.
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// Without -o, a last name that cannot be an averages file names the picture, as the
// second name always did; an averages file is thus never taken for the output. Empty
// when the names are fine, else the usage error.
std::string TakeOutputName(CommandLine& line) {
  if (line.names.empty()) return "no averages file named";
  for (const std::string& name : line.names) {
    if (name.empty()) return "empty file name";
  }
  // A single name stays an input whatever its ending. "a.TAV b.TAV out.svg" gives two inputs and
  // the output out.svg; with -o given, the last name is kept as an input too.
  if (line.output.empty() && line.names.size() > 1 &&
      !EndsWithIgnoringCase(line.names.back(), ".tav")) {
    line.output = line.names.back();
    line.names.pop_back();
  }
  // Runs after the last name may have been taken away, so a .svg found here is an input by
  // position, as x.svg is in "a.TAV x.svg b.TAV".
  for (const std::string& name : line.names) {
    if (EndsWithIgnoringCase(name, ".svg")) {
      return "too many file names: only the last can name the picture (" + name + ")";
    }
  }
  // Must follow the split above: the refusal compares the output with the inputs, and before the
  // split the picture's own name would still be among them.
  if (!line.output.empty()) {
    if (std::optional<std::string> refusal = runfiles::OutputRefusal(line.output, line.names)) {
      return line.output + ": not written: " + *refusal;
    }
  }
  return "";
}

void WarnAboutMissingValues(const std::string& path, const plot::AveragesFile& file,
                            const plot::PictureOptions& options) {
  if (!file.frequency) {
    Complain(Where(path, static_cast<int>(averages::COUNT_LINE_INDEX) + 1) +
             ": frequency shown as asterisks; it is left out of the title");
  }
  for (const plot::ProfileRow& row : file.rows) {
    // Only a Y that is present is tested here. A missing Y is reported by the loop below, so it
    // does not get two warnings.
    if (row.values[plot::Y] && !plot::IsPlottable(row, options)) {
      Complain(Where(path, row.lineNumber) +
               ": Y is 0 or negative; the point is left out of the logarithmic axis");
    }
    // Each missing value gets its own line: a row without U and V is reported twice under the same
    // line number.
    for (std::size_t column = 0; column < plot::COLUMN_COUNT; ++column) {
      if (row.values[column]) continue;
      std::string what = std::string(plot::COLUMN_NAMES[column]) + " shown as asterisks; ";
      what += column == plot::Y ? "the whole point is left out" : "the value is left out";
      Complain(Where(path, row.lineNumber) + ": " + what);
    }
  }
}

// The run named path, read and checked; false after a complaint.
bool LoadRun(const std::string& path, const plot::PictureOptions& options,
             plot::AveragesFile& file) {
  std::string content;
  std::string reason;
  if (!runfiles::ReadWholeFile(path, runfiles::LargestAveragesFile(), content, reason)) {
    Complain(path + ": cannot read: " + reason);
    return false;
  }
  plot::ParseResult parsed = plot::ParseAverages(content);
  if (parsed.error) {
    Complain(Where(path, parsed.error->lineNumber) + ": " + parsed.error->message);
    return false;
  }
  // Checked before the warnings, so that a run refused outright gives one complaint and not a list
  // of left-out values as well.
  if (!plot::HasPlottablePoint(parsed.file, options)) {
    // The reasons are tried from the most general down: no rows at all, then no usable Y on a
    // logarithmic axis, and only then rows whose Y values are all missing.
    std::string why = parsed.file.rows.empty()
                          ? "the point count is " + std::to_string(parsed.file.pointCount)
                      : options.logarithmicY ? "no Y above 0 for the logarithmic axis"
                                             : "every Y is shown as asterisks";
    Complain(path + ": no point to plot (" + why + ")");
    return false;
  }
  WarnAboutMissingValues(path, parsed.file, options);
  // The caller's file is assigned only here, so after any failure it is unchanged.
  file = std::move(parsed.file);
  return true;
}

// The legend's name of a run: its path without the extension .TAV.
std::string RunName(const std::string& path) {
  // "runs/A1.TAV" becomes "runs/A1"; the directory stays, as it may be all that tells two runs
  // apart.
  return EndsWithIgnoringCase(path, ".tav") ? path.substr(0, path.size() - 4) : path;
}

int Plot(const CommandLine& line) {
  // Refused before any work; the final placing of the file checks again.
  if (!line.output.empty() && !line.replaceExisting && toolos::NameIsTaken(line.output)) {
    Complain(line.output + ": cannot write: " + toolos::TARGET_EXISTS_REASON);
    return EXIT_BAD_INPUT;
  }
  const plot::PictureOptions& options = line.picture;
  // Sized once and never grown afterwards: the PlottedRun entries below keep pointers to its
  // elements, which a reallocation would leave dangling.
  std::vector<plot::AveragesFile> files(line.names.size());
  for (std::size_t i = 0; i < line.names.size(); ++i) {
    // The first run that fails ends the whole plot, even if the others could be drawn.
    if (!LoadRun(line.names[i], options, files[i])) return EXIT_BAD_INPUT;
  }
  std::string picture;
  // One run in its own units has a picture of its own kind. A single normalized run goes through
  // the overlay, which is where the division by Ue and delta99 is done.
  if (files.size() == 1 && !options.normalized) {
    picture = plot::RenderProfilePicture(files[0], options);
  } else {
    std::vector<plot::PlottedRun> runs;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string reason;
      // RenderOverlayPicture works out the normalization again and drops such a run silently.
      // Testing here gives the user the reason, and lets the plot end with an error when no run is
      // left.
      if (options.normalized && !plot::NormalizationOf(files[i], reason)) {
        Complain(line.names[i] + ": left out of the normalized picture: " + reason);
        continue;
      }
      runs.push_back({RunName(line.names[i]), &files[i]});
    }
    if (runs.empty()) {
      Complain("no run to plot normalized");
      return EXIT_BAD_INPUT;
    }
    picture = plot::RenderOverlayPicture(runs, options);
  }
  toolos::FileOutcome written = toolos::WriteOutput(line.output, picture, line.replaceExisting);
  if (!written.ok) {
    Complain((line.output.empty() ? std::string("standard output") : line.output) +
             ": cannot write: " + written.reason);
    return EXIT_BAD_INPUT;
  }
  return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  CLI::App tool(DESCRIPTION, "traverse-plot");
  tool.formatter(commandline::HouseHelpFormatter());
  tool.set_help_flag("-h,--help", "show this text and exit");
  tool.footer(EXIT_STATUS);
  bool version = false;
  // The names are not marked as required here; TakeOutputName reports an empty list, which leaves
  // --version usable by itself.
  tool.add_option("FILES", line.names,
                  "the runs' averages files; a last name not ending in .TAV names the picture")
      ->option_text("AVERAGES.TAV... [OUTPUT.svg]");
  tool.add_option("-o,--output", line.output,
                  "write the picture to FILE, through a temporary file (default: standard "
                  "output)")
      ->option_text("FILE");
  tool.add_flag("--force", line.replaceExisting, "replace the picture file if it exists");
  tool.add_flag("--log-y", line.picture.logarithmicY,
                "draw Y on a logarithmic axis; points at Y <= 0 are left out");
  tool.add_flag("--normalize", line.picture.normalized,
                "plot U/Ue against Y/delta99, V and the moments by Ue and Ue^2");
  tool.add_flag("--version", version, "show the version and exit");
  // A value means that parsing has already settled the exit status; without one, the program goes
  // on with the filled fields.
  if (std::optional<int> ended =
          commandline::ParseCommandLine(tool, toolos::CommandLineWords(argc, argv), UsageError)) {
    return *ended;
  }
  // Answered before the names are checked, since a command line with no file would otherwise be a
  // usage error.
  if (version) {
    std::fputs("traverse-plot " TRAVERSE_VERSION "\n", stdout);
    return EXIT_OK;
  }
  std::string wrong = TakeOutputName(line);
  if (!wrong.empty()) return UsageError(wrong);
  return Plot(line);
}
