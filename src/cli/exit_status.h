#pragma once

namespace riapri::cli {

// The exit statuses of the command line, the one list of them.
inline constexpr int kExitDone = 0;     // all done
inline constexpr int kExitErrors = 1;   // done, but some step reported an error
inline constexpr int kExitStopped = 2;  // refused or stopped before the work was done
inline constexpr int kExitUsage = 64;   // wrong usage

// The status of a run that a signal stopped at a safe point, as a shell
// reports a process that signal killed: 130 for SIGINT, 143 for SIGTERM.
constexpr int exit_status_for_signal(int signal) { return 128 + signal; }

}  // namespace riapri::cli
