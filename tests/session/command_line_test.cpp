/*
 * Tests parse_command_line on the command named by the first word and on each option, in both its
 * spaced form and its --name=value form. It also checks the inputs that must raise UsageError.
 */
#include "session/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace riapri::session {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ParsesEachCommandAndOption) {
  // No arguments at all select the window command.
  auto line = parse_command_line({});
  EXPECT_EQ(line.command, Command::Window);

  line = parse_command_line({"run", "--drive", "C=/srv/c", "--drive", "d:=/srv/d", "--source",
                             "SERVER", "--arvex", "--closing-year", "2024", "--yes", "--config",
                             "/etc/r.conf"});
  EXPECT_EQ(line.command, Command::Run);
  ASSERT_EQ(line.drives.size(), 2u);
  // Drive names are written upper case with a colon, so both "C" and "d:" come out as "C:" and
  // "D:".
  EXPECT_EQ(line.drives[0], (std::pair<std::string, std::string>{"C:", "/srv/c"}));
  EXPECT_EQ(line.drives[1], (std::pair<std::string, std::string>{"D:", "/srv/d"}));
  // --source SERVER gives 1, and "local" in the next line gives 0.
  EXPECT_EQ(line.source, 1);
  EXPECT_TRUE(line.arvex);
  EXPECT_EQ(line.closing_year, 2024);
  EXPECT_TRUE(line.yes);
  EXPECT_EQ(line.config, std::filesystem::path("/etc/r.conf"));

  line = parse_command_line({"run", "--source=local", "--drive=\\\\srv\\dati=/mnt/dati"});
  EXPECT_EQ(line.source, 0);
  // A drive may also be a network share name, kept as written, with the "=" splitting the name
  // from the host folder.
  EXPECT_EQ(line.drives.at(0).first, "\\\\srv\\dati");

  line = parse_command_line({"stock-recompute", "--company", "10", "--year", "2023"});
  EXPECT_EQ(line.command, Command::StockRecompute);
  EXPECT_EQ(line.company, 10);
  EXPECT_EQ(line.year, 2023);

  EXPECT_EQ(parse_command_line({"opening-stock", "--company=1"}).command, Command::OpeningStock);
  EXPECT_EQ(parse_command_line({"open-items", "--company", "7"}).company, 7);
  // --help is accepted alone or after any command.
  EXPECT_TRUE(parse_command_line({"run", "--help"}).help);
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"open-items", "--help"}).help);  // no --company needed
}

TEST(CommandLine, RejectsWrongUsage) {
  // Every row must throw. The rows cover an unknown command, unknown or extra words, drive maps
  // missing a side or naming two letters, an unknown source, a year that is empty, missing or not
  // a whole number, a value given to --yes, and options not belonging to the command. They also
  // cover a missing company and company numbers 0, 11, -1 or 3.5, while 1 and 10 pass above.
  const Args cases[] = {
      {"rollover"},
      {"run", "--bogus"},
      {"run", "extra"},
      {"run", "--drive"},
      {"run", "--drive", "C"},
      {"run", "--drive", "C="},
      {"run", "--drive", "=/srv"},
      {"run", "--drive", "CD=/srv"},
      {"run", "--source", "CLOUD"},
      {"run", "--closing-year", "abc"},
      {"run", "--closing-year", "2023x"},
      {"run", "--closing-year", ""},
      {"run", "--closing-year"},
      {"run", "--yes=no"},
      {"run", "--company", "1"},
      {"stock-recompute"},
      {"stock-recompute", "--company", "0"},
      {"stock-recompute", "--company", "11"},
      {"stock-recompute", "--company", "-1"},
      {"stock-recompute", "--company", "1", "--year", "x"},
      {"opening-stock", "--company", "1", "--year", "2023"},
      {"open-items", "--company", "3.5"},
  };
  for (const auto& args : cases) {
    std::string joined;
    // The joined words name the failing row in the message.
    for (const auto& a : args) joined += a + " ";
    EXPECT_THROW(parse_command_line(args), UsageError) << joined;
  }
}

}  // namespace
}  // namespace riapri::session
