#include "run/rollover.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "archive/initialisation.h"
#include "archive/new_year_creation.h"
#include "archive/safety_copy.h"
#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/whole_file.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"
#include "verify/verification.h"

namespace riapri::run {

namespace db = platform::db;

namespace {

// The procedure name the report's failure message shows.
constexpr const char* kReportProcedure = "RAPPORTO_RIAPERTURA";

// Company n's name, Ragione_Sociale1 of its row in AZIENDE of its
// closing-year archive, opened read-only.
std::string company_name(const operation::Context& context, const std::string& archive, int n) {
  db::Connection connection(context.paths(), context.busy_timeout_ms());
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
// writes the report of every company found beside the log: each company
// passed over or failed says why. Returns false when a check fails or the
// report cannot be written (reported as a failure).
bool write_report(const operation::Context& context, const Plan& plan,
                  const std::vector<int>& opened, const std::vector<std::string>& failures,
                  RunFiles& made, operation::Observer& observer) {
  try {
    const verify::Verification checked = verify::verify_companies(context, opened);
    verify::Verification report;
    for (const CompanyPlan& company : plan.companies) {
      const auto found =
          std::find_if(checked.companies.begin(), checked.companies.end(),
                       [&](const verify::CompanyCheck& c) { return c.company == company.number; });
      if (found != checked.companies.end()) {
        report.companies.push_back(*found);
        continue;
      }
      verify::CompanyCheck skipped;
      skipped.company = company.number;
      skipped.name = company.name;
      skipped.closing_archive = company.closing_archive;
      skipped.new_archive = layout::archive_in(company.new_year_folder);
      skipped.not_reopened = !company.reason.empty()
                                 ? company.reason
                                 : failures[static_cast<std::size_t>(company.number)];
      report.companies.push_back(std::move(skipped));
    }
    made.report_text = verify::verification_report(report, context.years(), context.clock().now());
    if (!made.safety_copy.empty()) {
      made.report_text += '\n';
      made.report_text += fill_in(tr("Safety copy made before the run: {1}"), {made.safety_copy});
      made.report_text += '\n';
    }
    const std::string path = layout::report_file(context.installation.base, context.years());
    // UTF-8 with a byte-order mark, so that the accents read right on the
    // machine that wrote it and in Notepad alike (the log keeps Windows-1252).
    context.fs().host().replace_file(
        context.paths().to_host(path),
        platform::fs::text_file_bytes(made.report_text, platform::fs::TextEncoding::Utf8WithBom),
        path);
    made.report = path;
    bool checks_hold = true;
    for (const auto& c : checked.companies) checks_hold = checks_hold && c.holds();
    if (checks_hold) return true;
    observer.progress("VERIFICA DEGLI ARCHIVI NON SUPERATA: VEDERE RAPPORTO_RIAPERTURA_" +
                      context.years().next_text() + ".TXT");
    return false;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kReportProcedure));
    return false;
  }
}

// Forwards every report to `observer` and keeps the description of the
// last failure, so that a company's result can say why it failed.
class FailureRecorder final : public operation::Observer {
 public:
  explicit FailureRecorder(operation::Observer& observer) : observer_(observer) {}

  void progress(const std::string& text) override { observer_.progress(text); }
  void failed(const operation::Failure& failure) override {
    description = failure.description;
    number = failure.number;
    observer_.failed(failure);
  }
  void busy(bool on) override { observer_.busy(on); }
  void copy_progress(std::uint64_t done, std::uint64_t total) override {
    observer_.copy_progress(done, total);
  }
  void tick() override { observer_.tick(); }

  std::string description;
  long number = 0;

 private:
  operation::Observer& observer_;
};

// Each company of `plan` with its own result: reopened, passed over with
// the plan's reason, or failed with `failures`' text.
std::vector<CompanyResult> company_results(const Plan& plan, const std::vector<int>& opened,
                                           const std::vector<std::string>& failures,
                                           const std::vector<long>& errors) {
  std::vector<CompanyResult> results;
  for (const CompanyPlan& company : plan.companies) {
    CompanyResult r;
    r.number = company.number;
    r.name = company.name;
    if (!company.reopened()) {
      r.outcome = CompanyOutcome::PassedOver;
      r.reason = company.reason;
    } else if (std::find(opened.begin(), opened.end(), company.number) != opened.end()) {
      r.outcome = CompanyOutcome::Reopened;
    } else {
      r.outcome = CompanyOutcome::Failed;
      r.reason = failures[static_cast<std::size_t>(company.number)];
      r.error = errors[static_cast<std::size_t>(company.number)];
    }
    results.push_back(std::move(r));
  }
  return results;
}

// "dd/mm/yyyy hh:mm:ss" of `at`.
std::string date_and_time(const platform::os::LocalDateTime& at) {
  const db::DateTime when = db::date_time_of(at);
  return db::format_dd_mm_yyyy(when) + " " + db::format_time(when);
}

// The run from the settled installation on; `result` collects what it did.
void open_new_year(const operation::Context& context, const RolloverOptions& options,
                   RolloverObserver& observer, Rollover& result) {
  const std::string& base = context.installation.base;
  result.plan = plan_rollover(context, observer, PlanOptions{false});
  const Plan& plan = *result.plan;
  const auto stop = [&](StopReason reason) {
    result.outcome = Outcome::Stopped;
    result.stop = reason;
    for (const Stop& s : plan.stops) result.stops.push_back(s.text);
  };
  // Where the log goes must be usable before the log is opened.
  for (const Stop& s : plan.stops) {
    if (s.kind == StopKind::Lock || s.kind == StopKind::Workplace) return stop(StopReason::Plan);
  }

  const std::string work = layout::work_folder(base);
  if (!context.fs().folder_exists(work)) context.fs().make_folder(work);
  if (options.log) {
    result.files.log = layout::log_file(base, context.years());
    observer.log_file(result.files.log);
  }
  observer.run_began("riapertura archivi avviata il " + date_and_time(context.clock().now()) +
                     " (riapri " + options.version + ")");

  observer.companies_found(plan.found);
  if (!plan.stops.empty()) {
    // Nothing to open, or no room for it: stop before the safety copy
    // rather than report a success that did nothing.
    return stop(plan.stops.front().kind == StopKind::NoCompany ? StopReason::NoCompany
                                                               : StopReason::Plan);
  }
  bool errors = plan.found.failed;

  // The companies that cannot be reopened are passed over before any copy.
  std::vector<std::string> failures(plan.found.archives.size());
  std::vector<long> failure_numbers(plan.found.archives.size(), 0);
  for (const CompanyPlan& company : plan.companies) {
    if (company.reopened()) continue;
    observer.company_started(company.number);
    observer.company_named(company.number, company.name);
    observer.progress(pass_over_line(company, context.years()));
    observer.company_finished(company.number, false);
    errors = true;
  }
  const archive::Companies reopened = plan.reopened();

  platform::os::stop_point();
  observer.safety_copy_starts();
  FailureRecorder copy_recorder(observer);
  const auto safety_copy =
      archive::copy_safety_folder(context, layout::data_folder(base), copy_recorder);
  if (!safety_copy) {
    // Without a safety copy no archive may change.
    result.outcome = Outcome::Stopped;
    result.stop = StopReason::SafetyCopyFailed;
    result.cause = copy_recorder.description;
    result.error = copy_recorder.number;
    return;
  }
  result.files.safety_copy = *safety_copy;

  platform::os::stop_point();
  const archive::NewYearCopies copies = archive::create_new_year(context, reopened, observer);
  errors = copies.failed || errors;

  for (int n = 1; n < static_cast<int>(reopened.archives.size()); ++n) {
    if (!reopened.found(n)) continue;
    platform::os::stop_point();
    observer.company_started(n);
    observer.company_named(
        n, company_name(context, reopened.archives[static_cast<std::size_t>(n)], n));
    observer.progress("RIPRISTINO MAGAZZINO AZIENDA N. " + std::to_string(n) + " IN CORSO...");
    // Only an archive copied in this run is purged: any other new-year
    // folder is left as it is.
    const bool copied = copies.created[static_cast<std::size_t>(n)];
    platform::os::test_point("initialising");
    FailureRecorder recorder(observer);
    const bool opened = copied && archive::initialise_new_year(context, n, recorder);
    if (opened) {
      result.opened.push_back(n);
    } else {
      errors = true;
      const std::string& copy_failure = copies.failures[static_cast<std::size_t>(n)];
      failure_numbers[static_cast<std::size_t>(n)] =
          copied ? recorder.number : copies.failure_numbers[static_cast<std::size_t>(n)];
      failures[static_cast<std::size_t>(n)] =
          copied ? (recorder.description.empty()
                        ? std::string(tr("its initialisation failed (see the log)"))
                        : fill_in(tr("its initialisation failed: {1}"), {recorder.description}))
          : copy_failure.empty()
              ? std::string(
                    tr("its closing-year folder was not copied into the new year (see the log)"))
              : fill_in(tr("its closing-year folder was not copied into the new year: {1}"),
                        {copy_failure});
    }
    observer.company_finished(n, opened);
  }

  result.companies = company_results(plan, result.opened, failures, failure_numbers);
  errors = !write_report(context, plan, result.opened, failures, result.files, observer) || errors;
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
    result.cause = operation::error_text(e);
    result.outcome = Outcome::GeneralError;
  }
  return result;
}

}  // namespace riapri::run
