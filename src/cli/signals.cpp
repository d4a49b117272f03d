/*
 * Sets SIGPIPE to be ignored for the whole process, so a write to a closed pipe fails with an
 * error instead of ending the program.
 */
#include "cli/signals.h"

#include <csignal>

namespace riapri::cli {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace riapri::cli
