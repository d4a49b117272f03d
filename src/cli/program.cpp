#include "cli/program.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "cli/carry_over_commands.h"
#include "cli/command_line.h"
#include "cli/console_shell.h"
#include "cli/signals.h"
#include "layout/settings.h"
#include "platform/db/text.h"
#include "platform/fs/file_system.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/stop_request.h"
#include "platform/os/windows_version.h"
#include "run/installation.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/load_step.h"
#ifdef RIAPRI_WITH_GUI
#include "gui/run_window.h"
#include "gui/window_main.h"
#endif

namespace riapri::cli {

namespace {

bool has_display() {
#ifdef RIAPRI_WITH_GUI
  return gui::display_available();
#else
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
#endif
}

int open_window(const CommandLine& line, ProgramIo& io) {
  if (!has_display()) {
    io.err << "riapri: no display to open the window on; use `riapri run` for the rollover "
              "without a window"
           << std::endl;
    return kExitStopped;
  }
#ifdef RIAPRI_WITH_GUI
  return gui::window_main(line);
#else
  (void)line;
  io.err << "riapri: built without the window; use `riapri run`" << std::endl;
  return kExitStopped;
#endif
}

// The date gate of the command line: the execute button that the load step
// left disabled.
int refuse_outside_new_year(const window::Form& form, ProgramIo& io) {
  const auto today = form.env().clock->now();
  platform::db::DateTime d;
  d.year = today.year;
  d.month = today.month;
  d.day = today.day;
  io.err << "riapri run: today (" << platform::db::format_dd_mm_yyyy(d)
         << ") lies outside the new year " << form.env().years.next_text()
         << ": the rollover runs only within that year" << std::endl;
  return kExitStopped;
}

const char* carry_over_name(Command command) {
  switch (command) {
    case Command::StockRecompute:
      return "stock-recompute";
    case Command::OpeningStock:
      return "opening-stock";
    case Command::OpenItems:
      return "open-items";
    case Command::Window:
    case Command::Run:
      break;
  }
  return "";
}

int run_command(const CommandLine& line, ProgramIo& io) {
  ignore_broken_pipe();
  layout::Settings settings;
  try {
    settings = layout::Settings::load(line.config);
  } catch (const std::exception& e) {
    io.err << "riapri: settings: " << e.what() << std::endl;
    return kExitStopped;
  }
  for (const auto& drive : line.drives) settings.drives.push_back(drive);

  platform::os::SystemClock system_clock;
  platform::os::HostVersionSource version;
  std::unique_ptr<platform::fs::FileSystem> fs;
  try {
    fs = platform::fs::make_host_file_system(settings.path_map());
  } catch (const std::exception& e) {
    io.err << "riapri: " << e.what() << std::endl;
    return kExitStopped;
  }
  window::Environment env;
  env.fs = fs.get();
  env.clock = io.clock ? io.clock : &system_clock;
  env.version = &version;
  env.settings = settings;
  if (line.closing_year) env.years.closing = *line.closing_year;
  window::Form form(std::move(env));

  ConsoleShell shell(io.out, io.in, line.yes, io.interactive);
  shell.attach(form, io.err);
  try {
    window::Form_Load(form);
    if (line.source) {
      form.cmbSorgente_index = *line.source;
      form.cmbSorgente.caption = *line.source == 1 ? "SERVER" : "LOCAL";
    }
    if (line.arvex) form.chkArvex.value = 1;

    if (line.command == Command::Run) {
      if (!form.cmd.enabled) return refuse_outside_new_year(form, io);
      std::string cause;
      platform::fs::InstallationLock lock;
      const run::Outcome outcome =
          run::rollover(form, shell, &cause, [&](const window::Form& settled) {
            if (!lock_installation(settled, lock, io.err, "run")) return false;
            // From here on a signal stops the run at a safe point.
            platform::os::install_stop_handlers();
            return true;
          });
      // The general message names no cause; the command line tells it.
      if (!cause.empty()) io.err << "riapri run: " << cause << std::endl;
      return run::exit_status(outcome, platform::os::stop_signal());
    }

    try {
      run::settle_installation(form);
    } catch (const std::exception& e) {
      shell.message_box("ERRORE GENERALE, contattare l'assistenza!", window::Buttons::OK,
                        window::Icon::Critical, "Zerbix");
      io.err << "riapri: " << e.what() << std::endl;
      return kExitStopped;
    }
    platform::fs::InstallationLock lock;
    if (!lock_installation(form, lock, io.err, carry_over_name(line.command))) return kExitStopped;
    switch (line.command) {
      case Command::StockRecompute:
        return stock_recompute(form, shell, *line.company, line.year);
      case Command::OpeningStock:
        return opening_stock(form, shell, *line.company);
      case Command::OpenItems:
        return open_items(form, shell, *line.company);
      case Command::Window:
      case Command::Run:
        break;
    }
    return kExitStopped;
  } catch (const window::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    io.err << "riapri: " << e.what() << std::endl;
    return kExitStopped;
  }
}

}  // namespace

int program_main(const std::vector<std::string>& args, ProgramIo io) {
  CommandLine line;
  try {
    line = parse_command_line(args);
  } catch (const UsageError& e) {
    io.err << "riapri: " << e.what() << "\n" << usage_text();
    return kExitUsage;
  }
  if (line.help) {
    io.out << usage_text();
    return kExitDone;
  }
  if (line.command == Command::Window) return open_window(line, io);
  return run_command(line, io);
}

}  // namespace riapri::cli
