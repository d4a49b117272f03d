#include "cli/program.h"

#include <exception>
#include <iostream>
#include <memory>

#include "cli/carry_over_commands.h"
#include "cli/carry_over_report.h"
#include "cli/command_line.h"
#include "cli/console_shell.h"
#include "cli/dry_run_command.h"
#include "cli/help.h"
#include "cli/installation_check.h"
#include "cli/restore_command.h"
#include "cli/run_files.h"
#include "cli/signals.h"
#include "cli/verify_command.h"
#include "cli/window_launcher.h"
#include "layout/settings.h"
#include "operation/host_environment.h"
#include "platform/db/text.h"
#include "platform/fs/file_system.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/stop_request.h"
#include "platform/os/windows_version.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::cli {

namespace {

std::string who(Command command) {
  const CommandInfo& info = command_info(command);
  return info.name.empty() ? std::string("riapri") : "riapri " + std::string(info.name);
}

int open_window(const std::vector<std::string>& args, ProgramIo& io) {
  if (!display_available()) {
    io.err << "riapri: no display to open the window on; use `riapri run` for the rollover "
              "without a window"
           << std::endl;
    return kExitStopped;
  }
  io.out << std::flush;
  io.err << "riapri: " << exec_window(args) << std::endl;
  return kExitStopped;
}

// The date gate of the command line: the execute button that the load step
// left disabled. Names the option that moves the years and the closing year
// that today's date would open.
std::string outside_new_year(const window::Form& form) {
  const auto today = form.env().clock->now();
  return "today (" + platform::db::format_dd_mm_yyyy(platform::db::date_time_of(today)) +
         ") lies outside the new year " + form.env().years.next_text() +
         ": the rollover runs only within that year; to open " + std::to_string(today.year) +
         " use --closing-year " + std::to_string(today.year - 1);
}

int refuse_outside_new_year(const window::Form& form, ProgramIo& io) {
  io.err << "riapri run: " << outside_new_year(form) << std::endl;
  return kExitStopped;
}

int carry_over(const CommandLine& line, window::Form& form, ConsoleShell& shell, ProgramIo& io) {
  const CarryOverReport report(form, line.command, *line.company, line.year);
  int status = kExitStopped;
  switch (line.command) {
    case Command::StockRecompute:
      status = stock_recompute(form, shell, *line.company, line.year);
      break;
    case Command::OpeningStock:
      status = opening_stock(form, shell, *line.company);
      break;
    case Command::OpenItems:
      status = open_items(form, shell, *line.company, line.again, io.err);
      break;
    default:
      break;
  }
  if (status != kExitErrors) return status;
  // A failure that left the archive as it was did nothing: stopped, not
  // "done with errors".
  const bool nothing = report.written_archive_unchanged();
  io.err << who(line.command) << ": "
         << report.line(nothing ? "stopped by an error, nothing was changed"
                                : "done, but a step reported an error")
         << std::endl;
  return nothing ? kExitStopped : kExitErrors;
}

// The subcommands that work on a settled installation: the carry-over
// operations, verify and restore.
int settled_command(const CommandLine& line, window::Form& form, ConsoleShell& shell,
                    ProgramIo& io) {
  try {
    window::settle_installation(form);
  } catch (const std::exception& e) {
    window::show_general_error(shell, e.what());
    io.err << "riapri: " << e.what() << std::endl;
    return kExitStopped;
  }
  // Whatever changes the installation holds its lock: one riapri at a time.
  platform::fs::InstallationLock lock;
  const bool changes = line.command != Command::Verify &&
                       (line.command != Command::Restore || line.from.has_value());
  if (changes && !lock_installation(form, lock, io.err, command_info(line.command).name)) {
    return kExitStopped;
  }
  switch (line.command) {
    case Command::Verify:
      return verify(form, line.company, line.pdf, io.out, io.err);
    case Command::Restore:
      return restore(form, shell, line.from, io.out, io.err);
    default:
      return carry_over(line, form, shell, io);
  }
}

int run_command(const CommandLine& line, ProgramIo& io) {
  ignore_broken_pipe();
  layout::Settings settings;
  try {
    settings = operation::program_settings(line.config, line.drives);
  } catch (const std::exception& e) {
    io.err << "riapri: settings: " << e.what() << std::endl;
    return kExitStopped;
  }
  std::unique_ptr<operation::HostEnvironment> host;
  try {
    host = std::make_unique<operation::HostEnvironment>(std::move(settings), line.closing_year,
                                                        io.clock);
  } catch (const std::exception& e) {
    io.err << "riapri: " << e.what() << std::endl;
    return kExitStopped;
  }
  window::Form form(host->environment());

  ConsoleShell shell(io.out, io.in, line.yes, io.interactive);
  shell.attach(form, io.err);
  try {
    window::load_form(form);
    if (line.source) {
      form.cmbSorgente_index = *line.source;
      form.cmbSorgente.caption = *line.source == 1 ? "SERVER" : "LOCAL";
    }
    if (line.arvex) form.chkArvex.value = 1;

    if (line.command == Command::Run && !line.dry_run && !form.cmd.enabled) {
      return refuse_outside_new_year(form, io);
    }
    if (const std::string missing = missing_installation(form); !missing.empty()) {
      io.err << who(line.command) << ": " << missing << std::endl;
      return kExitStopped;
    }
    if (line.dry_run) {
      window::settle_installation(form);
      return dry_run(form, shell, form.cmd.enabled ? "" : outside_new_year(form), io.out);
    }
    if (line.command != Command::Run) return settled_command(line, form, shell, io);

    platform::fs::InstallationLock lock;
    // The gate runs once the window model shows the settled installation.
    const run::Rollover rollover =
        window::run_rollover(form, shell, [&](const operation::Installation&) {
          if (!lock_installation(form, lock, io.err, "run")) return false;
          // From here on a signal stops the run at a safe point.
          platform::os::install_stop_handlers();
          return true;
        });
    // The general message names no cause; the command line tells it.
    if (!rollover.cause.empty()) io.err << "riapri run: " << rollover.cause << std::endl;
    print_run_files(form, rollover.files, io.out);
    return exit_status(rollover.outcome, platform::os::stop_signal());
  } catch (const window::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    io.err << "riapri: " << e.what() << std::endl;
    return kExitStopped;
  }
}

}  // namespace

// The one place where each subcommand meets its work.
int program_main(const std::vector<std::string>& args, ProgramIo io) {
  CommandLine line;
  try {
    line = parse_command_line(args);
  } catch (const UsageError& e) {
    io.err << e.what() << "; try 'riapri --help'" << std::endl;
    return kExitUsage;
  }
  if (line.version) {
    io.out << version_line() << std::endl;
    return kExitDone;
  }
  if (line.command == Command::Help && (line.help_topic || !line.help)) {
    io.out << (line.help_topic ? command_help(command_info(*line.help_topic)) : program_help());
    return kExitDone;
  }
  if (line.help) {
    io.out << (line.command == Command::Window ? program_help()
                                               : command_help(command_info(line.command)));
    return kExitDone;
  }
  switch (line.command) {
    case Command::Window:
      return open_window(args, io);
    case Command::Run:
      return run_command(line, io);
    case Command::Verify:
    case Command::Restore:
    case Command::StockRecompute:
    case Command::OpeningStock:
    case Command::OpenItems:
      return run_command(line, io);
    case Command::Help:
      break;
  }
  return kExitStopped;
}

}  // namespace riapri::cli
