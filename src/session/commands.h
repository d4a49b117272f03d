#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace riapri::session {

// What the program was asked to do.
enum class Command { Window, Run, Verify, Restore, StockRecompute, OpeningStock, OpenItems, Help };

// One option of the command line. `value` names its argument ("" for a
// switch).
struct OptionInfo {
  std::string_view name;   // "--drive"
  std::string_view value;  // "X=DIR"
  std::string_view help;   // one line
  bool repeatable = false;
};

// One subcommand. Every help text, the manual page, the bash completion and
// the parser's checks come from this table, so that they never disagree.
struct CommandInfo {
  Command command;
  std::string_view name;      // "" for the window
  std::string_view synopsis;  // after "riapri", e.g. "run [--dry-run] [options]"
  std::string_view summary;   // one line
  std::string_view description;
  std::string_view when;                   // when to use it
  std::vector<std::string_view> options;   // names, in the order shown
  std::vector<std::string_view> required;  // names that must be given
  std::vector<std::pair<int, std::string_view>> exits;
  std::string_view example;
};

// Every subcommand, the window first.
std::span<const CommandInfo> commands();

// Every option that some subcommand takes (--help and --version included).
std::span<const OptionInfo> options();

// The entry of a subcommand by name ("run"), or null.
const CommandInfo* find_command(std::string_view name);

// The entry of `command`.
const CommandInfo& command_info(Command command);

// The option named `name` ("--drive"), or null.
const OptionInfo* find_option(std::string_view name);

// The name among `candidates` nearest to `typed` by edit distance, when it is
// near enough to be a slip of the fingers; "" otherwise.
std::string_view nearest(std::string_view typed, const std::vector<std::string_view>& candidates);

// The program's name and version, one line: "riapri 0.1".
std::string_view version_line();

}  // namespace riapri::session
