/*
 * Runs the command line to its end and returns the exit status. program_main parses the arguments
 * and answers --version, help and usage errors itself. It then either hands over to the window or
 * calls run_command. run_command builds the settings, the Session, a ConsoleShell and a Headless
 * front. It checks the date gate (for a real run) and the installation, then does a dry run, a
 * settled subcommand or the rollover. Any work that changes the installation first takes its
 * InstallationLock, and that lock is held until the function that took it returns.
 */
#include "cli/program.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "archive/restore.h"
#include "cli/console_shell.h"
#include "cli/dry_run_command.h"
#include "cli/help.h"
#include "cli/restore_command.h"
#include "cli/run_files.h"
#include "cli/signals.h"
#include "cli/verify_command.h"
#include "cli/window_launcher.h"
#include "operation/new_year_mark.h"
#include "operation/shown_text.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/stop_request.h"
#include "platform/os/translation.h"
#include "session/carry_over_check.h"
#include "session/command_line.h"
#include "session/exit_status.h"
#include "session/session.h"
#include "window/headless.h"
#include "window/refresh_report.h"
#include "window/rollover_adapter.h"

namespace riapri::cli {

namespace {

using session::Command;
using session::CommandLine;

// The window's entry has an empty name, so its messages start with plain "riapri".
std::string who(Command command) {
  const session::CommandInfo& info = session::command_info(command);
  return info.name.empty() ? std::string("riapri") : "riapri " + std::string(info.name);
}

int open_window(const std::vector<std::string>& args, ProgramIo& io) {
  if (!display_available()) {
    io.err << "riapri: "
           << tr("no display to open the window on; use `riapri run` for the rollover without a "
                 "window")
           << std::endl;
    // Without a display there is no window to start, so the status is 2 and `riapri run` is
    // suggested.
    return session::kExitStopped;
  }
  // Buffered output is written out before exec_window runs.
  io.out << std::flush;
  // Whatever exec_window gives back is reported as an error, and the status is 2.
  io.err << "riapri: " << exec_window(args) << std::endl;
  return session::kExitStopped;
}

// Takes the installation lock for `command`; false, after telling why, when
// another riapri holds it or (unless `pending_allowed`) a restore is
// pending.
bool lock(const session::Session& s, const operation::Installation& installation,
          platform::fs::InstallationLock& held, std::string_view command, std::ostream& err,
          bool pending_allowed = false) {
  // An empty text from Session::lock means the lock is now held in `held`.
  const std::string refused = s.lock(installation, held, pending_allowed);
  if (refused.empty()) return true;
  err << "riapri " << command << ": " << operation::shown(refused) << std::endl;
  return false;
}

int carry_over(const CommandLine& line, const operation::Context& context,
               window::Headless& headless, ProgramIo& io) {
  // Precondition: line.company holds a value for every carry-over command.
  const int company = *line.company;
  // A refresh, or its dry run, is reported by its own report function and skips the carry-over
  // check below.
  if (line.refresh && line.command == Command::OpenItems) {
    return window::report_open_items_refresh(headless.open_items_refresh(company, line.dry_run),
                                             company, line.dry_run, io.out, io.err);
  }
  if (line.refresh && line.command == Command::OpeningStock) {
    return window::report_opening_stock_refresh(
        headless.opening_stock_refresh(company, line.dry_run), company, line.dry_run, io.out,
        io.err);
  }
  // The check is built before the operation runs. It turns the operation's status into the final
  // one at check.end.
  const session::CarryOverCheck check(context, line.command, *line.company, line.year);
  // Stays 2 for any command this switch does not handle.
  int status = session::kExitStopped;
  bool not_set_up = false;  // refused: no run set the new year up
  switch (line.command) {
    case Command::StockRecompute:
      status = session::exit_status(
          headless.stock_recompute(company, line.year.value_or(context.years().next())));
      break;
    case Command::OpeningStock: {
      const warehouse::OpeningStockResult result = headless.opening_stock(company);
      not_set_up = result.outcome == warehouse::OpeningStockOutcome::NotSetUp;
      status = session::exit_status(result);
      break;
    }
    case Command::OpenItems: {
      const accounting::OpenItemsResult result = headless.open_items(company, line.again);
      not_set_up = result.outcome == accounting::OpenItemsOutcome::NotSetUp;
      // Refused means the items were already carried once and --again was not given. The earlier
      // carry's date, item count and total are shown.
      if (result.outcome == accounting::OpenItemsOutcome::Refused) {
        io.err << "riapri open-items: "
               << fill_in(tr("the open items of company {1} were already carried into {2} on {3} "
                             "({4} items, total {5}); --again carries them once more"),
                          {std::to_string(company), std::to_string(context.years().next()),
                           result.earlier.when, std::to_string(result.earlier.items),
                           platform::os::amount_text(result.earlier.total)})
               << std::endl;
      }
      status = session::exit_status(result);
      break;
    }
    default:
      break;
  }
  // NotSetUp gets one extra line, worded by the check, saying no run has set the new year up.
  if (not_set_up) {
    io.err << who(line.command) << ": " << check.line(operation::not_set_up_reason()) << std::endl;
  }
  // check.end may replace the status and add a closing line, and its status is the one returned.
  const session::CarryOverCheck::End end = check.end(status);
  if (!end.line.empty()) io.err << who(line.command) << ": " << end.line << std::endl;
  return end.status;
}

// The subcommands that work on a settled installation: the carry-over
// operations, verify and restore.
int settled_command(const CommandLine& line, const session::Session& s, window::Headless& headless,
                    ConsoleShell& shell, ProgramIo& io) {
  operation::Installation installation;
  try {
    // Settling finds the installation to work on. A failure is shown in the shell as a general
    // error and on standard error, and ends with 2.
    installation = headless.settle();
  } catch (const std::exception& e) {
    window::show_general_error(shell, e.what());
    io.err << "riapri: " << operation::shown(e.what()) << std::endl;
    return session::kExitStopped;
  }
  const operation::Context context = s.context(installation);
  // Whatever changes the installation holds its lock: one riapri at a time.
  platform::fs::InstallationLock held;
  // Passed as `pending_allowed`, so restore can take the lock while a restore is pending and then
  // deal with it.
  const bool restoring = line.command == Command::Restore;
  // Restore without a name changes something only when it settles a
  // pending restore; restore itself deals with a pending one.
  const bool changes = line.command != Command::Verify && !line.dry_run &&
                       (!restoring || line.from.has_value() ||
                        archive::find_pending_restore(context.fs(), installation.base).has_value());
  if (changes &&
      !lock(s, installation, held, session::command_info(line.command).name, io.err, restoring)) {
    return session::kExitStopped;
  }
  switch (line.command) {
    case Command::Verify:
      return verify(context, line.company, line.pdf, io.out, io.err);
    case Command::Restore:
      return restore(context, shell, line.from, io.out, io.err);
    default:
      return carry_over(line, context, headless, io);
  }
}

// The last line of a run that ended with errors: each company that was not
// reopened, with its own reason; or, when every one was, where to look.
std::string run_errors_line(const run::Rollover& rollover) {
  std::string named;
  // Reopened companies are left out. Example: companies 3 and 5 failed, so the line reads "done
  // with errors: company 3 not reopened: …; company 5 not reopened: …".
  for (const run::CompanyResult& c : rollover.companies) {
    if (c.outcome == run::CompanyOutcome::Reopened) continue;
    named += (named.empty() ? "" : "; ") +
             fill_in(tr("company {1} not reopened: {2}"),
                     {std::to_string(c.number), operation::shown(c.reason)});
  }
  // When every company was reopened, the error lies in some other step, so the user is pointed at
  // the report and the log.
  if (named.empty()) named = tr("a step reported an error (see the report and the log)");
  return fill_in(tr("done with errors: {1}"), {named});
}

int run_command(const CommandLine& line, ProgramIo& io) {
  ignore_broken_pipe();
  session::Options options = session::options_of(line);
  // The timeout from ProgramIo overrides the one taken from the command line.
  options.busy_timeout_ms = io.busy_timeout_ms;
  std::unique_ptr<platform::fs::Host> machine;
  // `machine` owns the host only while this call runs. The pointer goes into program_main's own
  // copy of ProgramIo, so it does not reach the caller.
  if (!io.host) {
    machine = platform::fs::make_host();
    io.host = machine.get();
  }
  layout::Settings settings;
  try {
    // An unreadable settings file or drive map stops with 2 before any session exists.
    settings = session::program_settings(*io.host, options.config, options.drives);
  } catch (const std::exception& e) {
    io.err << fill_in(tr("riapri: settings: {1}"), {operation::shown(e.what())}) << std::endl;
    return session::kExitStopped;
  }
  std::unique_ptr<session::Session> s;
  try {
    s = std::make_unique<session::Session>(std::move(settings), options, *io.host, io.clock);
  } catch (const std::exception& e) {
    io.err << "riapri: " << operation::shown(e.what()) << std::endl;
    return session::kExitStopped;
  }

  // The shell answers questions with yes when --yes was given, and otherwise asks on `in` when it
  // is a terminal.
  ConsoleShell shell(io.out, io.in, line.yes, io.interactive, io.err, io.out_is_terminal);
  try {
    window::Headless headless(*s, shell);
    const session::DateGate gate = s->date_gate();

    // Only a real run is refused outside the new year. A dry run prints the gate's advice instead.
    if (line.command == Command::Run && !line.dry_run && !gate.open()) {
      io.err << "riapri run: " << gate.advice() << std::endl;
      return session::kExitStopped;
    }
    // The installation is checked before any question is asked, so a wrong --drive is reported as
    // a missing installation.
    if (const std::string missing = s->missing_installation(s->choice()); !missing.empty()) {
      io.err << who(line.command) << ": " << operation::shown(missing) << std::endl;
      return session::kExitStopped;
    }
    if (line.dry_run && line.command == Command::Run) {
      // The dry run settles the installation first, because the plan is made from the settled one.
      headless.settle();
      return dry_run(*s, headless.plan(), gate.advice(), io.out);
    }
    if (line.command != Command::Run) return settled_command(line, *s, headless, shell, io);

    // Declared outside the callback so the lock taken inside it stays held for the whole rollover
    // and is released only when run_command returns.
    platform::fs::InstallationLock held;
    // The gate runs once the installation is settled.
    const run::Rollover rollover =
        headless.rollover([&](const operation::Installation& installation) {
          if (!lock(*s, installation, held, "run", io.err)) return false;
          // From here on a signal stops the run at a safe point.
          platform::os::install_stop_handlers();
          return true;
        });
    // The general message names no cause; the command line tells it.
    if (!rollover.cause.empty()) {
      io.err << "riapri run: " << operation::shown(rollover.cause) << std::endl;
    }
    // Every reason the run stopped is joined into one line.
    if (!rollover.stops.empty()) {
      std::string said;
      for (std::size_t i = 0; i < rollover.stops.size(); ++i) {
        said += (i ? "; " : "") + operation::shown(rollover.stops[i]);
      }
      io.err << "riapri run: " << fill_in(tr("the run stopped: {1}"), {said}) << std::endl;
    }
    // The run's files are listed whatever the outcome.
    print_run_files(s->paths(), rollover.files, io.out);
    if (rollover.outcome == run::Outcome::DoneWithErrors) {
      io.err << "riapri run: " << run_errors_line(rollover) << std::endl;
    }
    // stop_signal supplies the signal for an Interrupted outcome, so SIGINT gives 130 and SIGTERM
    // 143.
    return session::exit_status(rollover.outcome, platform::os::stop_signal());
  } catch (const window::ProgramEnd& end) {
    // A ProgramEnd thrown during the session's work ends the program with the status it carries.
    return end.status;
  } catch (const std::exception& e) {
    io.err << "riapri: " << operation::shown(e.what()) << std::endl;
    return session::kExitStopped;
  }
}

}  // namespace

// The one place where each subcommand meets its work.
int program_main(const std::vector<std::string>& args, ProgramIo io) {
  CommandLine line;
  try {
    // A usage error prints its message with a hint and ends with 64 before anything else is done.
    line = session::parse_command_line(args);
  } catch (const session::UsageError& e) {
    io.err << operation::shown(e.what()) << tr("; try 'riapri --help'") << std::endl;
    return session::kExitUsage;
  }
  if (line.version) {
    io.out << session::version_line() << std::endl;
    return session::kExitDone;
  }
  // `riapri help` (or `riapri help --help`… no topic) gives the program's help, and `riapri help
  // SUB` gives SUB's. `riapri help --help` has no topic and the help flag, so it falls through to
  // the next test and gets the help subcommand's own help.
  if (line.command == Command::Help && (line.help_topic || !line.help)) {
    io.out << (line.help_topic ? command_help(session::command_info(*line.help_topic))
                               : program_help());
    return session::kExitDone;
  }
  if (line.help) {
    // --help without a subcommand is the window's, and it shows the whole program's help.
    io.out << (line.command == Command::Window ? program_help()
                                               : command_help(session::command_info(line.command)));
    return session::kExitDone;
  }
  // A dry run of open-items or opening-stock without --refresh is a usage error, status 64.
  if ((line.command == Command::OpenItems || line.command == Command::OpeningStock) &&
      line.dry_run && !line.refresh) {
    // The carry-overs themselves have no dry run: their preview is the
    // refresh's.
    io.err << who(line.command) << ": " << tr("--dry-run goes with --refresh here")
           << tr("; try 'riapri --help'") << std::endl;
    return session::kExitUsage;
  }
  switch (line.command) {
    case Command::Window:
      return open_window(args, io);
    case Command::Run:
    case Command::Verify:
    case Command::Restore:
    case Command::StockRecompute:
    case Command::OpeningStock:
    case Command::OpenItems:
      // Every subcommand that works on an installation goes through run_command, which sets up the
      // session.
      return run_command(line, io);
    case Command::Help:
      break;
  }
  return session::kExitStopped;
}

}  // namespace riapri::cli
