/*
 * Builds the session from the program settings; if that throws, the cause goes to standard error
 * and to a start-failure box, and the exit status is kExitStopped. Otherwise it runs the window
 * with cmd_Click as the work. After the load step it presets the session's choice and, when the
 * installation is missing, queues a box that says so once the event loop runs. A ProgramEnd that
 * escapes the window becomes the exit status.
 */
#include "gui/window_main.h"

#include <QApplication>
#include <QTimer>
#include <exception>
#include <iostream>
#include <memory>

#include "gui/run_window.h"
#include "gui/start_failure_box.h"
#include "platform/os/translation.h"
#include "session/exit_status.h"
#include "window/form.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"
#include "window/start_failure.h"

namespace riapri::gui {

int window_main(const session::Options& options, const platform::os::Clock* clock,
                platform::fs::Host* host) {
  // Owns the machine's host only when the caller gave none; declared before the session, so it is
  // destroyed after the session built on it.
  std::unique_ptr<platform::fs::Host> machine;
  if (!host) {
    machine = platform::fs::make_host();
    host = machine.get();
  }
  std::unique_ptr<session::Session> s;
  try {
    s = std::make_unique<session::Session>(
        session::program_settings(*host, options.config, options.drives), options, *host, clock);
  } catch (const std::exception& e) {
    // A menu user sees no standard error: the box tells the cause and the
    // way out.
    std::cerr << riapri::fill_in(riapri::tr("riapri: settings: {1}"), {e.what()}) << std::endl;
    show_start_failure_box(window::settings_failure_text(
        *host, e.what(), options.config.value_or(layout::Settings::default_file(*host))));
    return session::kExitStopped;
  }
  window::Form form(s->environment());

  // Static because a QApplication keeps referring to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "riapri";
  static char* argv[] = {name, nullptr};
  try {
    return run_window(
        form, [](window::Form& f, window::Shell& sh) { window::cmd_Click(f, sh); }, argc, argv,
        [&s](window::Form& f) {
          window::show_choice(f, s->choice());
          // No installation where the drive map points: the window opens,
          // then says which folder was searched and how to name another.
          std::string missing;
          try {
            missing = s->missing_installation(s->choice());
          } catch (const std::exception& e) {
            // A check that throws is reported through the same missing-installation text, carrying
            // the exception's message.
            missing = e.what();
          }
          if (!missing.empty()) {
            // A zero timer defers the box until the event loop runs, so it can appear over the
            // window as the active one.
            QTimer::singleShot(0, [missing] {
              show_start_failure_box(window::missing_installation_text(missing),
                                     QApplication::activeWindow());
            });
          }
        });
  } catch (const window::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace riapri::gui
