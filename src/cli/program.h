#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/fs/host.h"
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
  // The files of the run; the machine's when null.
  platform::fs::Host* host = nullptr;
  // How long a connection waits for a lock another program holds.
  int busy_timeout_ms = platform::db::kDefaultBusyTimeoutMs;
  // Standard output is a terminal: every event line is sent as it comes,
  // rather than the lines of long work together (cli/console_shell.h).
  bool out_is_terminal = true;
};

// The whole program for the arguments after its name: parses the command
// line, opens the session and runs the command. Returns the exit status
// (session/exit_status.h).
int program_main(const std::vector<std::string>& args, ProgramIo io);

}  // namespace riapri::cli
