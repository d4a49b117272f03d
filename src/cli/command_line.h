#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace riapri::cli {

// What the program was asked to do.
enum class Command { Window, Run, StockRecompute, OpeningStock, OpenItems, Verify, Restore };

// The parsed command line.
struct CommandLine {
  Command command = Command::Window;
  bool help = false;
  std::vector<std::pair<std::string, std::string>> drives;  // prefix ("C:"), host folder
  std::optional<int> source;                                // 0 LOCAL, 1 SERVER
  bool arvex = false;
  std::optional<int> closing_year;
  bool yes = false;
  std::optional<std::filesystem::path> config;
  std::optional<int> company;       // carry-over subcommands and verify, 1..10
  std::optional<int> year;          // stock-recompute
  std::optional<std::string> from;  // restore: the safety copy to put back
  bool again = false;               // open-items: carry into an archive already carried into
};

// Wrong usage: an unknown command or option, a missing value, a bad number,
// a company outside 1..10. The exit status is 64.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '=' (--company=3). Throws UsageError.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The usage text printed by --help and after a usage error.
const char* usage_text();

}  // namespace riapri::cli
