#pragma once

// Entry point of the window. riapri-window's main() goes through
// gui/window_main.h (riapri has checked the display before starting it);
// run_window() is the part that needs no command line:
//
//   riapri::window::Form form(env);
//   return riapri::gui::run_window(
//       form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); }, argc, argv);
//
// run_window() makes the QApplication (unless one exists), runs the load
// step, shows the window centred and runs the event loop. `on_execute` runs
// on a worker thread, and the form is its own until it returns (see
// MainWindow). It returns the
// status passed to Shell::end_program() (cmdChiudi ends with 0), or 0 when
// the window was closed by its close box.

#include <functional>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::gui {

// `after_load`, when given, runs after the load step and before the window
// shows (presets of the command line).
int run_window(window::Form& form, std::function<void(window::Form&, window::Shell&)> on_execute,
               int& argc, char** argv, const std::function<void(window::Form&)>& after_load = {});

}  // namespace riapri::gui
