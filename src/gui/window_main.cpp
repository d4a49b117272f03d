#include "gui/window_main.h"

#include <exception>
#include <iostream>
#include <memory>

#include "gui/run_window.h"
#include "session/exit_status.h"
#include "window/form.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

int window_main(const session::Options& options, const platform::os::Clock* clock) {
  std::unique_ptr<session::Session> s;
  try {
    s = std::make_unique<session::Session>(
        session::program_settings(options.config, options.drives), options, clock);
  } catch (const std::exception& e) {
    std::cerr << "riapri: settings: " << e.what() << std::endl;
    return session::kExitStopped;
  }
  window::Form form(s->environment());

  static int argc = 1;
  static char name[] = "riapri";
  static char* argv[] = {name, nullptr};
  try {
    return run_window(
        form, [](window::Form& f, window::Shell& sh) { window::cmd_Click(f, sh); }, argc, argv,
        [&s](window::Form& f) { window::show_choice(f, s->choice()); });
  } catch (const window::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace riapri::gui
