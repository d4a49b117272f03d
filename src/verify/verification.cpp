/*
 * Runs the checks of each company's new-year archive against its closing-year archive and sums
 * them up in an exit status. `verify_company` first requires both archives, then opens them
 * read-only together, gathers the Facts and runs the checks. A second thread on its own connection
 * runs the integrity check and then shares the kept-table comparisons through one atomic counter.
 * The main connection runs the remaining checks. After the join, the checks are put in a fixed
 * order, and `point_the_way` adds a dry-run refresh's hint to the failing stock and open-items
 * checks.
 */
#include "verify/verification.h"

#include <atomic>
#include <exception>
#include <optional>
#include <set>
#include <thread>

#include "accounting/open_items_refresh.h"
#include "archive/initialisation.h"
#include "layout/installation_layout.h"
#include "operation/new_year_mark.h"
#include "operation/observer.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"
#include "verify/archive_pair.h"
#include "verify/checks.h"
#include "warehouse/opening_stock_refresh.h"

namespace riapri::verify {

using namespace detail;

// A company with no checks at all still holds, as long as it has no error and no `not_reopened`
// reason.
bool CompanyCheck::holds() const {
  if (!error.empty() || !not_reopened.empty()) return false;
  for (const auto& c : checks) {
    if (!c.ok) return false;
  }
  return true;
}

// An error returns 2 at once, even after a failing company. For example, {holds, fails} gives 1,
// and {fails, error} gives 2.
int Verification::status() const {
  if (companies.empty()) return 2;
  int status = 0;
  for (const auto& c : companies) {
    if (!c.error.empty()) return 2;
    if (!c.holds()) status = 1;
  }
  return status;
}

std::vector<int> companies_with_an_archive(const operation::Context& context) {
  std::vector<int> found;
  const auto& years = context.years();
  // Companies 1..`layout::kMaxCompanies`. A company counts when the listing of either year's
  // archive path is not empty.
  for (int n = 1; n <= layout::kMaxCompanies; ++n) {
    const std::string closing = layout::archive_path(context.installation.base, n, years.closing);
    const std::string next = layout::archive_path(context.installation.base, n, years.next());
    if (!context.fs().dir(closing, platform::fs::kAttrNormal).empty() ||
        !context.fs().dir(next, platform::fs::kAttrNormal).empty()) {
      found.push_back(n);
    }
  }
  return found;
}

namespace {

// Hears nothing: a refresh planned to tell what it would do.
class Unheard final : public accounting::MovementObserver, public warehouse::OpeningStockObserver {
 public:
  void progress(const std::string&) override {}
  void failed(const operation::Failure&) override {}
  void movement_refused(const std::string&) override {}
};

// A carried figure that no longer matches the closing year: when a refresh
// would bring it in line with no conflict, the check's detail says so, with
// what it would do.
void point_the_way(const operation::Context& context, int n, std::vector<Check>& checks) {
  // Only failing checks named "open items" or "stock" are looked at. The names are compared with
  // the untranslated `tr_noop` text that `verify_company` gives them.
  for (Check& check : checks) {
    if (check.ok) continue;
    if (check.name == "open items") {
      Unheard unheard;
      const auto r = accounting::refresh_open_items(
          context, n, true, static_cast<accounting::MovementObserver&>(unheard));
      const auto& p = r.refresh;
      // The hint is added only when the plan completed, would change something and has no
      // conflicts. In every other case the detail stays as it was.
      if (r.outcome != accounting::RefreshOutcome::Done || !p.changes() || !p.conflicts.empty()) {
        continue;
      }
      check.detail +=
          "; " +
          fill_in(tr("riapri open-items --refresh would bring them in line: {1} to remove, {2} "
                     "to write anew, {3} to add"),
                  {platform::os::count_text(static_cast<long long>(p.removed.size())),
                   platform::os::count_text(static_cast<long long>(p.changed.size())),
                   platform::os::count_text(static_cast<long long>(p.added.size()))});
    } else if (check.name == "stock") {
      Unheard unheard;
      const auto r = warehouse::refresh_opening_stock(
          context, n, true, static_cast<warehouse::OpeningStockObserver&>(unheard));
      const auto& p = r.refresh;
      if (r.outcome != warehouse::OpeningRefreshOutcome::Done || !p.changes() ||
          !p.conflicts.empty()) {
        continue;
      }
      check.detail +=
          "; " + fill_in(tr("riapri opening-stock --refresh would bring them in line: {1} opening "
                            "movements to remove, {2} to update, {3} to add"),
                         {platform::os::count_text(static_cast<long long>(p.removed.size())),
                          platform::os::count_text(static_cast<long long>(p.changed.size())),
                          platform::os::count_text(static_cast<long long>(p.added.size()))});
    }
  }
}

CompanyCheck verify_company(const operation::Context& context, int n) {
  const auto& years = context.years();
  const std::string folder = layout::company_folder_name(n);
  CompanyCheck result;
  result.company = n;
  result.closing_archive = layout::archive_path(context.installation.base, n, years.closing);
  result.new_archive = layout::archive_path(context.installation.base, n, years.next());
  const bool has_closing =
      !context.fs().dir(result.closing_archive, platform::fs::kAttrNormal).empty();
  const bool has_new = !context.fs().dir(result.new_archive, platform::fs::kAttrNormal).empty();
  // When both archives are missing, the new-year archive is the one named.
  if (!has_closing || !has_new) {
    result.not_reopened =
        !has_new ? fill_in(tr("it has no new-year archive {1}"), {result.new_archive})
                 : fill_in(tr("it has no closing-year archive {1}"), {result.closing_archive});
    return result;
  }
  try {
    CompanyArchives archives(context, n, platform::db::Mode::Read);
    db::Connection& c = archives.connection;
    try {
      Rows company(c, "select Ragione_Sociale1 as v from AZIENDE where ID_Azienda = ?",
                   {Variant(folder)});
      if (!company.done()) result.name = company.text("v");
    } catch (const platform::Error&) {
      // The name only labels the report.
    }

    // The Facts are gathered once and then read by every check on both threads.
    const Facts f = gather(c, years.next());
    try {
      result.set_up = operation::set_up_by_a_run(c, years.next());
    } catch (const platform::Error&) {
      // Unknown: the checks still run and say what the archive holds.
    }
    result.stock_carried = f.opening_movements > 0;
    result.items_carried = f.carried_items > 0 || f.open_items_marked;
    std::vector<std::string> document_tables;
    std::string documents_error;
    // A failure here is kept and turned into the emptied-tables check's own failure, so the other
    // checks still run.
    try {
      document_tables = archive::emptied_document_tables(c);
    } catch (const platform::Error& e) {
      documents_error = e.description();
    }
    const auto names = not_kept_tables(document_tables);
    KeptTables kept = kept_tables_of(c, f, std::set<std::string>(names.begin(), names.end()));
    // Both calls of `compare_kept_tables` are handed the same counter and the same `kept`, so both
    // connections share the work over one set of tables.
    std::atomic<std::size_t> next_table{0};

    // A second read-only connection runs the integrity check, then shares the
    // kept tables' comparisons, the two together taking about as long as the
    // comparisons alone: both read the archives, neither waits for the other.
    std::optional<Check> integrity_result;
    std::string second_failure;  // why the second connection stopped
    // The lambda captures everything by reference. `integrity_result` and `second_failure` are
    // written only by this thread and read only after the join.
    std::thread second([&] {
      try {
        // The thread opens its own connection to the new year and attaches the closing year as
        // `kOld`, so its queries name the same schemas as `c`.
        db::Connection c2(context.paths(), context.busy_timeout_ms());
        c2.set_mode(platform::db::Mode::Read);
        c2.open(archives.new_year_string);
        integrity_result = guarded(tr_noop("integrity"), [&] { return integrity(c2); });
        c2.attach_read_only(archives.closing_host, kOld);
        compare_kept_tables(c2, f, kept, next_table);
      } catch (const std::exception& e) {
        second_failure = operation::error_description(e);
      }
    });
    // Joined on every way out: the thread uses the locals above.
    struct Join {
      std::thread& t;
      // It joins only if the thread is still joinable, so after the explicit join at the end no
      // second join is attempted.
      ~Join() {
        if (t.joinable()) t.join();
      }
    } join{second};
    try {
      compare_kept_tables(c, f, kept, next_table);
    } catch (const std::exception&) {
      // A table whose comparison did not end stays reported as not compared.
    }
    Check schema_check = guarded(tr_noop("schema"), [&] { return schema(c); });
    Check emptied = guarded(tr_noop("emptied tables"), [&] {
      if (!documents_error.empty()) {
        return Check{tr_noop("emptied tables"), false,
                     fill_in(tr("the document types cannot be read: {1}"), {documents_error})};
      }
      return emptied_tables_check(c, f, document_tables, years.closing);
    });
    Check counters_check = guarded(tr_noop("counters"), [&] { return counters(c, f); });
    Check stocked = guarded(tr_noop("stock"), [&] { return stock(c, f); });
    Check carried = guarded(tr_noop("open items"), [&] { return open_items(c, f); });
    second.join();
    // When the thread stopped before the integrity check produced a result, the check fails and
    // gives the thread's reason.
    const Check integrity_check =
        integrity_result ? *integrity_result
                         : Check{tr_noop("integrity"), false,
                                 fill_in(tr("cannot be checked: {1}"), {second_failure})};
    // This order is the order in which the checks are reported.
    result.checks = {integrity_check, schema_check, kept_tables(kept), emptied, counters_check,
                     stocked,         carried};
    point_the_way(context, n, result.checks);
  } catch (const std::exception& e) {
    // Exceptions from opening the archives or from gathering the Facts end up here. Before this
    // handler runs, `join`'s destructor has already waited for the thread.
    result.error = operation::error_description(e);
  }
  return result;
}

}  // namespace

Verification verify_companies(const operation::Context& context,
                              const std::vector<int>& companies) {
  Verification v;
  // Companies are verified one at a time, in the order given.
  for (int n : companies) v.companies.push_back(verify_company(context, n));
  return v;
}

}  // namespace riapri::verify
