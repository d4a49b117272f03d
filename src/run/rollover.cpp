#include "run/rollover.h"

#include <exception>
#include <string>
#include <vector>

#include "archive/initialisation.h"
#include "archive/new_year_creation.h"
#include "archive/safety_copy.h"
#include "archive/verification.h"
#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/whole_file.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"

namespace riapri::run {

namespace db = platform::db;

namespace {

// The procedure name the report's failure message shows.
constexpr const char* kReportProcedure = "RAPPORTO_RIAPERTURA";

// Company n's name, Ragione_Sociale1 of its row in AZIENDE of its
// closing-year archive, opened read-only.
std::string company_name(const operation::Context& context, const std::string& archive, int n) {
  db::Connection connection(context.paths());
  connection.set_mode(db::Mode::Read);  // a closing-year archive is only read
  connection.open(layout::archive_connection_string(context.settings(), archive,
                                                    context.installation.workgroup_folder));
  db::Recordset company;
  company.open("select * from AZIENDE where ID_Azienda='" + layout::company_folder_name(n) + "'",
               connection, db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
  std::string name = company.field("Ragione_Sociale1").to_text();
  company.close();
  connection.close();
  return name;
}

// Checks the archives opened in this run against their closing year and
// writes the report beside the log. Returns false when a check fails or the
// report cannot be written (reported as a failure).
bool write_report(const operation::Context& context, const std::vector<int>& opened, RunFiles& made,
                  operation::Observer& observer) {
  if (opened.empty()) return true;
  try {
    const archive::Verification verification = archive::verify_companies(context, opened);
    made.report_text =
        archive::verification_report(verification, context.years(), context.clock().now());
    if (!made.safety_copy.empty()) {
      made.report_text += "\nSafety copy made before the run: " + made.safety_copy + "\n";
    }
    const std::string path = layout::report_file(context.installation.base, context.years());
    platform::fs::write_whole_text_file(context.paths(), path, made.report_text);
    made.report = path;
    if (verification.status() == 0) return true;
    observer.progress("VERIFICA DEGLI ARCHIVI NON SUPERATA: VEDERE RAPPORTO_RIAPERTURA_" +
                      context.years().next_text() + ".TXT");
    return false;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kReportProcedure));
    return false;
  }
}

// The run from the settled installation on; `result` collects what it did.
void open_new_year(const operation::Context& context, const RolloverOptions& options,
                   RolloverObserver& observer, Rollover& result) {
  const std::string& base = context.installation.base;
  const std::string work = layout::work_folder(base);
  if (!context.fs().folder_exists(work)) context.fs().make_folder(work);
  if (options.log) {
    result.files.log = layout::log_file(base, context.years());
    observer.log_file(result.files.log);
  }

  const archive::Companies companies = archive::discover_companies(context, observer);
  observer.companies_found(companies);
  bool errors = companies.failed;
  if (companies.count() == 0) {
    // Nothing to open: stop before the safety copy rather than report a
    // success that did nothing.
    result.outcome = Outcome::Stopped;
    result.stop = StopReason::NoCompany;
    return;
  }

  platform::os::stop_point();
  observer.safety_copy_starts();
  const auto safety_copy =
      archive::copy_safety_folder(context, layout::data_folder(base), observer);
  if (!safety_copy) {
    // Without a safety copy no archive may change.
    result.outcome = Outcome::Stopped;
    result.stop = StopReason::SafetyCopyFailed;
    return;
  }
  result.files.safety_copy = *safety_copy;

  platform::os::stop_point();
  const archive::NewYearCopies copies = archive::create_new_year(context, companies, observer);
  errors = copies.failed || errors;

  for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
    if (!companies.found(n)) continue;
    platform::os::stop_point();
    observer.company_started(n);
    observer.company_named(
        n, company_name(context, companies.archives[static_cast<std::size_t>(n)], n));
    observer.progress("RIPRISTINO MAGAZZINO AZIENDA N. " + std::to_string(n) + " IN CORSO...");
    // Only an archive copied in this run is purged: any other new-year
    // folder is left as it is.
    const bool opened = copies.created[static_cast<std::size_t>(n)] &&
                        archive::initialise_new_year(context, n, observer);
    if (opened) {
      result.opened.push_back(n);
    } else {
      errors = true;
    }
    observer.company_finished(n, opened);
  }

  errors = !write_report(context, result.opened, result.files, observer) || errors;
  result.outcome = errors ? Outcome::DoneWithErrors : Outcome::Done;
}

}  // namespace

Rollover rollover(const operation::Environment& env, const RolloverOptions& options,
                  const Gate& gate, RolloverObserver& observer) {
  Rollover result;
  try {
    if (!observer.confirm()) {
      result.outcome = Outcome::NotConfirmed;
      return result;
    }
    // The system database is opened and its first row read even with LOCAL.
    const SystemRow system(env);
    observer.started();
    result.installation =
        installation_for(env, options.installation, system.percorso(options.installation.source));
    observer.installation_settled(*result.installation);
    if (gate && !gate(*result.installation)) {
      result.outcome = Outcome::Refused;
      return result;
    }
    open_new_year(operation::Context{env, *result.installation}, options, observer, result);
  } catch (const platform::os::Interrupted&) {
    // What was done stays done and whole; the rest waits for the next run.
    result.outcome = Outcome::Interrupted;
  } catch (const std::exception& e) {
    const auto* pe = dynamic_cast<const platform::Error*>(&e);
    result.cause = pe ? "Error " + std::to_string(pe->number()) + " (" + pe->description() + ")"
                      : std::string(e.what());
    result.outcome = Outcome::GeneralError;
  }
  return result;
}

}  // namespace riapri::run
