#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/os/clock.h"

namespace riapri::cli {

// Where the program talks and what it runs on.
struct ProgramIo {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool interactive = false;  // standard input is a terminal
  // The clock of the run; the machine's when null.
  const platform::os::Clock* clock = nullptr;
};

// The whole program for the arguments after its name: parses the command
// line, builds the window model and runs the command. Returns the exit
// status: 0 all done, 1 done but some step reported an error, 2 refused or
// stopped, 64 wrong usage.
int program_main(const std::vector<std::string>& args, ProgramIo io);

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitErrors = 1;
inline constexpr int kExitStopped = 2;
inline constexpr int kExitUsage = 64;

}  // namespace riapri::cli
