#pragma once

#include "platform/fs/host.h"
#include "platform/os/clock.h"
#include "session/session.h"

namespace riapri::gui {

// The program's window (`riapri` without a subcommand): the session of
// `options` on the clock `clock` and the files of `host` (the machine's
// when null), then
// run_window() with the rollover run on cmd under the installation lock;
// --source and --arvex preset the window's choices after the load step.
// Returns the program's exit status; 2 when the settings cannot be read.
// Needs a display (see cli::display_available()).
int window_main(const session::Options& options, const platform::os::Clock* clock = nullptr,
                platform::fs::Host* host = nullptr);

}  // namespace riapri::gui
