#pragma once

#include "cli/command_line.h"

namespace riapri::gui {

// The program's window (`riapri` without a command): settings from the
// command line's --config and --drive, the machine's clock and Windows
// version, the years of --closing-year, then run_window() with the rollover
// run on cmd; --source and --arvex preset the window's choices after the
// load step. Returns the program's exit status; 2 when the settings cannot be
// read. Needs a display (see cli::display_available()).
int window_main(const cli::CommandLine& line);

}  // namespace riapri::gui
