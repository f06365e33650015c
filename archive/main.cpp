// traverse-archive: averages and verifies whole archives of runs with traverse-average.
#include <cstdio>
#include <optional>
#include <string>

#include "archive/verbs/command_line.h"
#include "archive/verbs/verbs.h"
#include "commandline/house_help.h"
#include "project_version.h"
#include "toolos/file_names.h"
#include "toolos/os.h"

// Builds the command line, parses it and hands control to the verb that was named. The verbs
// register on the parser first; the parse then marks the one that was used, and that verb's result
// becomes the exit status of the process. The version flag is answered before any verb runs, and a
// command line with neither ends as a usage error.
int main(int argc, char** argv) {
  CLI::App tool(
      "Averages whole archives of runs with traverse-average, safely and in parallel,\n"
      "and checks stored averages files against their runs.",
      "traverse-archive");
  tool.formatter(commandline::HouseHelpFormatter());
  tool.set_help_flag("-h,--help", "show this text and exit");
  bool version = false;
  tool.add_flag("--version", version, "print the version and exit");
  // Zero verbs must get past the parser, or --version alone would be refused; a line without any
  // verb is caught at the end.
  tool.require_subcommand(0, 1);
  tool.footer(
      "  0  every run went well\n"
      "  1  some run failed, was left out, or did not compare equal\n"
      "  2  wrong command line\n"
      "  3  check: some finding is a warning, none an error\n"
      "  130, 143  interrupted (Ctrl-C, SIGTERM); nothing half-written is left");
  std::vector<archive::Verb> verbs = archive::AddVerbs(tool);
  toolos::KeepRunningOnClosedPipes();
  if (std::optional<int> ended = commandline::ParseCommandLine(
          tool, toolos::CommandLineWords(argc, argv), archive::UsageError)) {
    return *ended;
  }
  if (version) {
    std::printf("traverse-archive %s\n", TRAVERSE_VERSION);
    return archive::EXIT_OK;
  }
  for (const archive::Verb& verb : verbs) {
    if (verb.command->parsed()) return verb.run();
  }
  std::string names;
  for (const archive::Verb& verb : verbs) {
    names += (names.empty() ? "" : ", ") + verb.command->get_name();
  }
  return archive::UsageError("no verb given (one of " + names + ")");
}
