#include "gui/window_main.h"

#include <exception>
#include <iostream>
#include <memory>

#include "gui/run_window.h"
#include "layout/settings.h"
#include "platform/fs/file_system.h"
#include "platform/os/clock.h"
#include "platform/os/windows_version.h"
#include "window/form.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

int window_main(const cli::CommandLine& line) {
  layout::Settings settings;
  std::unique_ptr<platform::fs::FileSystem> fs;
  try {
    settings = layout::Settings::load(line.config);
    for (const auto& drive : line.drives) settings.drives.push_back(drive);
    fs = platform::fs::make_host_file_system(settings.path_map());
  } catch (const std::exception& e) {
    std::cerr << "riapri: settings: " << e.what() << std::endl;
    return 2;
  }
  const platform::os::SystemClock clock;
  const platform::os::HostVersionSource version;
  window::Environment env;
  env.fs = fs.get();
  env.clock = &clock;
  env.version = &version;
  env.settings = settings;
  if (line.closing_year) env.years.closing = *line.closing_year;
  window::Form form(std::move(env));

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
