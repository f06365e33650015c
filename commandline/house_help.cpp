// The help text laid out in the house style.
#include "commandline/house_help.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace commandline {
namespace {

// Gives the left column of an option's row, and for a positional also its word in the usage line.
// Short names come before long ones, as in "-h, --help".
std::string OptionLabel(const CLI::Option* option) {
  if (option->get_positional()) {
    // A positional's own text, where it has one, shows how its words are taken.
    if (!option->get_option_text().empty()) return option->get_option_text();
    std::string name = option->get_name();
    // A positional that accepts more than one word is marked with dots, so FILE becomes "FILE...".
    return option->get_items_expected_max() > 1 ? name + "..." : name;
  }
  std::string label;
  for (const std::string& name : option->get_snames())
    label += (label.empty() ? "-" : ", -") + name;
  for (const std::string& name : option->get_lnames())
    label += (label.empty() ? "--" : ", --") + name;
  // A type size of 0 marks a flag, which takes no value and so gets no value text after its names.
  if (option->get_type_size() != 0 && !option->get_option_text().empty()) {
    label += " " + option->get_option_text();
  }
  return label;
}

// Appends one line per row, with the right column starting two spaces after the longest left text.
// With a longest left text of 10 characters, one of 4 is followed by 10 - 4 + 2 = 8 spaces. No
// rows append nothing.
void AppendColumns(std::string& text,
                   const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  for (const auto& [left, right] : rows) {
    text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
  }
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
    // The empty filter lets every subcommand through; the overload without an argument would give
    // only those met while parsing.
    std::vector<const CLI::App*> verbs = app->get_subcommands({});
    std::string usage = "Usage: " + name;
    std::vector<std::pair<std::string, std::string>> options;
    std::string positionals;
    for (const CLI::Option* option : app->get_options()) {
      options.emplace_back(OptionLabel(option), option->get_description());
      // Positionals are listed among the options as well as gathered here for the usage line,
      // which shows them only when the tool has no verbs.
      if (option->get_positional()) positionals += " " + OptionLabel(option);
    }
    usage += verbs.empty() ? " [OPTIONS]" + positionals : " [OPTIONS] VERB ...";
    std::string text = usage + "\n\n" + app->get_description() + "\n\nOptions:\n";
    AppendColumns(text, options);
    if (!verbs.empty()) {
      std::vector<std::pair<std::string, std::string>> rows;
      // A verb's description begins with its summary line.
      for (const CLI::App* verb : verbs) {
        std::string description = verb->get_description();
        // Without a line feed, find gives npos and substr keeps the whole description.
        rows.emplace_back(verb->get_name(), description.substr(0, description.find('\n')));
      }
      text += "\nVerbs:\n";
      AppendColumns(text, rows);
    }
    std::string footer = app->get_footer();
    if (!footer.empty()) text += "\nExit status:\n" + footer + "\n";
    return text;
  }
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> HouseHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

// The pointers handed to the parser borrow the characters of `words`, which outlives the call.
// Help and complaints both arrive as exceptions, so a return from parse means that the tool goes
// on.
std::optional<int> ParseCommandLine(CLI::App& tool, const std::vector<std::string>& words,
                                    const std::function<int(const std::string&)>& usageError) {
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  try {
    tool.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp&) {
    std::fputs(tool.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& error) {
    return usageError(error.what());
  }
  return std::nullopt;
}

}  // namespace commandline
