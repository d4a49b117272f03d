#include "gui/window_main.h"

#include <exception>
#include <iostream>
#include <memory>

#include "cli/exit_status.h"
#include "gui/run_window.h"
#include "gui/start_failure_box.h"
#include "operation/host_environment.h"
#include "window/form.h"
#include "window/rollover_adapter.h"
#include "window/start_failure.h"

namespace riapri::gui {

int window_main(const cli::CommandLine& line) {
  std::unique_ptr<operation::HostEnvironment> host;
  try {
    host = std::make_unique<operation::HostEnvironment>(
        operation::program_settings(line.config, line.drives), line.closing_year);
  } catch (const std::exception& e) {
    // A menu user sees no standard error: the box tells the cause and the
    // way out.
    std::cerr << "riapri: settings: " << e.what() << std::endl;
    show_start_failure_box(window::settings_failure_text(
        e.what(), line.config.value_or(layout::Settings::default_file())));
    return cli::kExitStopped;
  }
  window::Form form(host->environment());

  static int argc = 1;
  static char name[] = "riapri";
  static char* argv[] = {name, nullptr};
  try {
    return run_window(
        form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); }, argc, argv,
        [&line](window::Form& f) {
          if (line.source) {
            f.cmbSorgente_index = *line.source;
            f.cmbSorgente.caption = *line.source == 1 ? "SERVER" : "LOCAL";
          }
          if (line.arvex) f.chkArvex.value = 1;
        });
  } catch (const window::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace riapri::gui
