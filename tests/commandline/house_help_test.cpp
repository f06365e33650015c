// The house layout of help: labels as the options take their values, columns two blanks
// apart, and a verb's summary line only.
#include "commandline/house_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small command-line tools and compares the help text they render, without parsing any
// arguments. The first test pins the whole page, including the footer placed under its own
// heading; the second searches for the usage line and the verb list.
TEST(HouseHelp, LabelsShowHowEachOptionTakesItsValues) {
  CLI::App tool("Does a thing.", "tool");
  tool.formatter(commandline::HouseHelpFormatter());
  std::vector<std::string> pair;
  std::string one;
  // Expecting two values is what gives this label its dots. The longest label, "-q, --quiet", has
  // 11 characters, so the descriptions start two blanks after it and shorter labels are padded to
  // match.
  tool.add_option("pair", pair, "two words")->expected(2);
  tool.add_option("one", one, "one word");
  tool.add_flag("-q,--quiet")->description("say less");
  tool.add_option("--level", one, "how much")->option_text("N");
  tool.footer("  0  done");
  EXPECT_EQ(tool.help(),
            "Usage: tool [OPTIONS] pair... one\n"
            "\n"
            "Does a thing.\n"
            "\n"
            "Options:\n"
            "  -h, --help   Print this help message and exit\n"
            "  pair...      two words\n"
            "  one          one word\n"
            "  -q, --quiet  say less\n"
            "  --level N    how much\n"
            "\n"
            "Exit status:\n"
            "  0  done\n");
}

TEST(HouseHelp, VerbsShowTheirSummaryLine) {
  CLI::App tool("Does things.", "tool");
  tool.formatter(commandline::HouseHelpFormatter());
  tool.add_subcommand("run", "Runs it.\nAnd more on a second line.");
  const std::string help = tool.help();
  EXPECT_NE(help.find("Usage: tool [OPTIONS] VERB ...\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\nVerbs:\n  run  Runs it.\n"), std::string::npos) << help;
  // The description's second line must not appear anywhere in the help.
  EXPECT_EQ(help.find("second line"), std::string::npos) << help;
}

}  // namespace
