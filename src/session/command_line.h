#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "session/commands.h"

namespace riapri::session {

// The parsed command line.
struct CommandLine {
  Command command = Command::Window;
  bool help = false;                                        // --help: the help of `command`
  bool version = false;                                     // --version
  std::optional<Command> help_topic;                        // riapri help SUBCOMMAND
  std::vector<std::pair<std::string, std::string>> drives;  // prefix ("C:"), host folder
  std::optional<int> source;                                // 0 LOCAL, 1 SERVER
  bool arvex = false;
  std::optional<int> closing_year;
  bool yes = false;
  std::optional<std::filesystem::path> config;
  std::optional<int> company;                // 1..10
  std::optional<std::filesystem::path> pdf;  // verify: also the report as a PDF
  std::optional<int> year;                   // stock-recompute
  bool dry_run = false;                      // run; with refresh
  std::optional<std::string> from;           // restore
  bool again = false;                        // open-items
  bool refresh = false;                      // open-items, opening-stock
};

// Wrong usage: an unknown subcommand or option, an option of another
// subcommand, a missing value, a bad number, a company outside 1..10. The
// text is one line, with "did you mean 'X'?" for a near miss. The exit
// status is 64.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name: an optional subcommand, then
// the options that subcommand takes (see commands()). Options take their
// value as the next argument or after '=' (--company=3). Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace riapri::session
