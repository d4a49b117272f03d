// riapri-phase PHASE [options]: runs one phase of the rollover on an
// installation, alone, the way the run calls it, so that a benchmark can time
// it against the same work done by standard tools.
//
//   safety-copy         copies the data folder to Copia_dati_<today>
//   new-year            finds the companies, copies each closing-year folder
//                       to the new-year folder
//   init --company N    initialises company N's new-year archive (which must
//                       exist)
//   counters            prints the counters the initialisation resets, one a
//                       line, for a reference that does the same work
//   purge --closing-year N
//                       prints every fact of the initialisation's purge, one
//                       a line: "emptied TABLE", "schedule TABLE FIRST-KEPT-DAY",
//                       "kept-document-type STEM", "counter NAME"
//
// The installation is settled as the run settles it with the source LOCAL;
// the system database is not opened, so only the phase's own work is done.
// Messages are printed as by `riapri run`. Exit status: 0 done, 1 the phase
// reported an error, 2 the installation could not be settled, 64 wrong usage.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/company_discovery.h"
#include "archive/initialisation.h"
#include "archive/new_year_creation.h"
#include "archive/safety_copy.h"
#include "cli/console_shell.h"
#include "layout/installation_layout.h"
#include "operation/context.h"
#include "platform/db/variant.h"
#include "run/installation.h"
#include "session/command_line.h"
#include "session/session.h"
#include "window/form.h"
#include "window/form_observer.h"
#include "window/headless.h"
#include "window/load_step.h"

namespace {

constexpr const char* kUsage =
    "usage: riapri-phase safety-copy|new-year|init [options]\n"
    "       riapri-phase counters\n"
    "       riapri-phase purge --closing-year N\n"
    "options:\n"
    "  --company N         company of init, 1 to 10\n"
    "  --drive X=DIR       host folder of a drive (repeatable)\n"
    "  --closing-year N    closing year (default: the year before today's)\n"
    "  --config FILE       settings file\n"
    "  --time              print the phase's own wall time in seconds on stderr\n";

int usage(const std::string& what) {
  std::cerr << "riapri-phase: " << what << "\n" << kUsage;
  return 64;
}

std::optional<int> number(const std::string& text, int lo, int hi) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(text, &used);
    if (used == text.size() && v >= lo && v <= hi) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  namespace archive = riapri::archive;
  namespace window = riapri::window;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no phase given");
  const std::string phase = args[0];
  if (phase == "counters" && args.size() == 1) {
    for (const std::string& name : archive::reset_counter_names()) std::cout << name << "\n";
    return 0;
  }
  if (phase == "purge") {
    // What the initialisation empties and resets, one fact a line, for the
    // references that do the same work.
    const std::optional<int> closing =
        args.size() == 3 && args[1] == "--closing-year" ? number(args[2], 1, 9998) : std::nullopt;
    if (!closing) return usage("purge takes --closing-year N alone");
    for (const std::string& table : archive::emptied_tables()) {
      std::cout << "emptied " << table << "\n";
    }
    std::cout << "schedule " << archive::kScheduleTable << " "
              << archive::schedule_kept_from(*closing) << "\n";
    for (const std::string& stem : archive::kept_document_types()) {
      std::cout << "kept-document-type " << stem << "\n";
    }
    for (const std::string& name : archive::reset_counter_names()) {
      std::cout << "counter " << name << "\n";
    }
    return 0;
  }
  if (phase != "safety-copy" && phase != "new-year" && phase != "init")
    return usage("unknown phase " + phase);

  // --company and --time are the tool's own; the rest is read as `riapri run`
  // reads it.
  std::optional<int> company;
  bool print_time = false;
  std::vector<std::string> run_args{"run"};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--time") {
      print_time = true;
    } else if (args[i] == "--company") {
      if (i + 1 < args.size()) company = number(args[++i], 1, 10);
      if (!company) return usage("--company takes a number from 1 to 10");
    } else {
      run_args.push_back(args[i]);
    }
  }
  riapri::session::CommandLine line;
  try {
    line = riapri::session::parse_command_line(run_args);
  } catch (const riapri::session::UsageError& e) {
    return usage(e.what());
  }
  if (line.source || line.arvex || line.yes || line.help)
    return usage("only --company, --drive, --closing-year, --config and --time apply");
  if (phase == "init" && !company) return usage("init needs --company");

  try {
    const auto host = riapri::platform::fs::make_host();
    const riapri::session::Session session(riapri::session::options_of(line), *host);
    window::Form form(session.environment());
    riapri::cli::ConsoleShell shell(std::cout, std::cin, true, false, std::cerr);
    window::show_events(form, shell);
    window::load_form(form);
    // LOCAL, as the run settles it, without reading the system row.
    const riapri::operation::Context context{
        form.env(),
        riapri::run::installation_for(form.env(), {.programs_folder = form.CartellaProgrammi},
                                      riapri::platform::db::Variant())};
    window::FormObserver observer(form, shell);

    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (phase == "safety-copy") {
      ok = archive::copy_safety_folder(
               context, riapri::layout::data_folder(context.installation.base), observer)
               .has_value();
    } else if (phase == "new-year") {
      const archive::Companies companies = archive::discover_companies(context, observer);
      ok = !companies.failed && !archive::create_new_year(context, companies, observer).failed;
    } else {
      ok = archive::initialise_new_year(context, *company, observer);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    if (print_time) std::fprintf(stderr, "%.3f\n", took.count());
    return ok ? 0 : 1;
  } catch (const window::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    std::cerr << "riapri-phase: " << e.what() << "\n";
    return 2;
  }
}
