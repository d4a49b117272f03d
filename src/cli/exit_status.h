#pragma once

namespace riapri::cli {

// The exit statuses of the command line, the one list of them.
inline constexpr int kExitDone = 0;     // all done
inline constexpr int kExitErrors = 1;   // done, but some step reported an error
inline constexpr int kExitStopped = 2;  // refused or stopped before the work was done
inline constexpr int kExitUsage = 64;   // wrong usage

}  // namespace riapri::cli
