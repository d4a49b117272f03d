// The subcommand table and what is derived from it: each help text, the
// manual page and the bash completion agree with what the parser accepts.
#include "cli/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "session/command_line.h"
#include "session/commands.h"

namespace riapri::cli {
namespace {

using namespace session;

std::vector<std::string> words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// True iff `info` takes the option `name`.
bool takes_option(const CommandInfo& info, std::string_view name) {
  return std::find(info.options.begin(), info.options.end(), name) != info.options.end();
}

// A value that the option accepts.
std::string sample_value(std::string_view option) {
  if (option == "--drive") return "C=/srv/c";
  if (option == "--source") return "LOCAL";
  if (option == "--year" || option == "--closing-year") return "2024";
  return "1";
}

bool has_line_starting(const std::string& text, const std::string& start) {
  return ("\n" + text).find("\n" + start) != std::string::npos;
}

TEST(Help, EachSubcommandTellsItsOwnOptionsAndAnExampleThatParses) {
  for (const CommandInfo& c : commands()) {
    SCOPED_TRACE(std::string(c.name));
    const std::string help = c.name.empty() ? program_help() : command_help(c);
    EXPECT_TRUE(has_line_starting(help, "usage: riapri")) << help;
    EXPECT_NE(help.find("Exit status:\n"), std::string::npos);
    // The example is a command line this program accepts, for this subcommand.
    auto args = words(c.example);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "riapri");
    args.erase(args.begin());
    CommandLine line;
    ASSERT_NO_THROW(line = parse_command_line(args)) << c.example;
    EXPECT_EQ(line.command, c.command);
    if (c.name.empty()) continue;
    // Its options, and those of no other subcommand.
    for (const OptionInfo& o : options()) {
      const bool own = takes_option(c, o.name) || o.name == "--help";
      EXPECT_EQ(has_line_starting(help, "  " + std::string(o.name) + (o.value.empty() ? "" : " ")),
                own)
          << o.name << "\n"
          << help;
      // The parser agrees with the help (a value where one is needed).
      std::vector<std::string> with = {std::string(c.name), std::string(o.name)};
      if (!o.value.empty()) with.push_back(sample_value(o.name));
      for (std::string_view r : c.required) {
        if (r != o.name) with.insert(with.end(), {std::string(r), "1"});
      }
      if (c.command == Command::Help || o.name == "--version") continue;
      if (own) {
        EXPECT_NO_THROW(parse_command_line(with)) << o.name;
      } else {
        EXPECT_THROW(parse_command_line(with), UsageError) << o.name;
      }
    }
  }
}

TEST(Help, ManualPageAndCompletionNameEverySubcommandAndOption) {
  const std::string man = man_page();
  const std::string completion = bash_completion();
  for (const CommandInfo& c : commands()) {
    if (c.name.empty()) continue;
    std::string roff_name;
    for (char ch : c.name) roff_name += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(man.find(".SS \"riapri " + roff_name), std::string::npos) << c.name;
    // After "help" come the subcommands' names, not options.
    EXPECT_NE(completion.find("    " + std::string(c.name) +
                              (c.command == Command::Help ? ")\n" : ") opts='")),
              std::string::npos)
        << c.name;
  }
  for (const OptionInfo& o : options()) {
    std::string roff_name;
    for (char ch : o.name) roff_name += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(man.find(".B " + roff_name), std::string::npos) << o.name;
    EXPECT_NE(completion.find(std::string(o.name)), std::string::npos) << o.name;
  }
}

TEST(Help, NearestSuggestsSlipsOnly) {
  const std::vector<std::string_view> names = {
      "run", "verify", "restore", "stock-recompute", "opening-stock", "open-items"};
  const struct {
    std::string_view typed, expected;
  } cases[] = {
      {"rnu", "run"},
      {"verfy", "verify"},
      {"restroe", "restore"},
      {"open-item", "open-items"},
      {"openingstock", "opening-stock"},
      {"rollover", ""},
      {"x", ""},
      {"frobnicate", ""},
      {"stock", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest(c.typed, names), c.expected) << c.typed;
}

}  // namespace
}  // namespace riapri::cli
