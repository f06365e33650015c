// The entry of traverse-average.
#include <cstdio>
#include <cstring>

#include "averaging/driver.h"
#include "platform/platform.h"
#include "project_version.h"
#include "recordio/recordio.h"

namespace {

constexpr const char* HELP =
    "Usage: traverse-average [NAME ...]\n"
    "\n"
    "Averages one run of a two-channel velocity probe. The program asks for the run\n"
    "description file (.DT1), the sample file (.DT2) and the averages file (.TAV) that it\n"
    "creates; a blank answer takes the next NAME of the command line. --help and\n"
    "--version are options only as the one word of the command line; beside other\n"
    "words, or typed as answers, they are file names. See traverse-average(1).\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    the averages file was written\n"
    "  1    a run-time error was reported\n"
    "  132  an arithmetic overflow was reported (the program's own status, not a signal)\n"
    "  255  not enough memory to start\n";

// A lone --help or --version is answered before anything of the run starts; with other
// words beside it, it stays a file name as it always was.
bool AnswerLoneConventionWord(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(HELP, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("traverse-average " TRAVERSE_VERSION "\n", stdout);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerLoneConventionWord(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  platform::StartProcess(argc, argv);
  recordio::SetUpConsoleUnit();
  averaging::RunAveraging();
}
