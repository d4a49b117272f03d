#pragma once

#include "run/rollover.h"

namespace riapri::cli {

// The exit statuses of the command line, the one list of them.
inline constexpr int kExitDone = 0;     // all done
inline constexpr int kExitErrors = 1;   // done, but some step reported an error
inline constexpr int kExitStopped = 2;  // refused or stopped before the work was done
inline constexpr int kExitUsage = 64;   // wrong usage

// The exit status of a run that ended with `outcome`: done, done with errors,
// or stopped (not confirmed, refused, no company, no safety copy, a general
// error); for Interrupted 128 + `signal` (130 for SIGINT, 143 for SIGTERM).
int exit_status(run::Outcome outcome, int signal = 0);

}  // namespace riapri::cli
