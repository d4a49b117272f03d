#pragma once

#include <string>

#include "session/commands.h"

namespace riapri::cli {

using session::CommandInfo;

// `riapri --help`: what the program does, its subcommands, the options of
// the window, the exit statuses and an example.
std::string program_help();

// `riapri help SUB` and `riapri SUB --help`: what SUB does, when to use it,
// its options only, its exit statuses and an example.
std::string command_help(const CommandInfo& info);

// The manual page riapri(1) in roff, from the same table.
std::string man_page();

// A bash completion script for the subcommands and each one's options.
std::string bash_completion();

}  // namespace riapri::cli
