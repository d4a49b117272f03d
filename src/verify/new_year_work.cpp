/*
 * Checks that a new-year archive holds only what copying the closing year and running the
 * initialisation would leave, and returns the first problem as a text, or "" when there is none.
 * new_year_work opens both archives on one connection and gathers facts, then checks in order: no
 * carry-over mark, the schema, each kept table row by row, each emptied table through
 * emptied_table_work, and the counters. The first non-empty text ends the run, so a later check is
 * reached only when every earlier one passed.
 */
#include "accounting/carry_mark.h"
#include "archive/initialisation.h"
#include "verify/archive_pair.h"
#include "verify/checks.h"
#include "verify/row_comparison.h"
#include "verify/verification.h"

namespace riapri::verify {

using namespace detail;
using archive::kScheduleTable;
using archive::schedule_kept_from;

namespace {

// The first row difference of a table the initialisation empties from both
// what a plain copy holds and what the initialisation leaves: "" when the
// table is one or the other.
std::string emptied_table_work(db::Connection& c, const Facts& f, const std::string& table,
                               int closing_year) {
  if (!has_new(f, table)) return "";  // a table dropped shows in the schema
  // The schedule table is not simply emptied: the initialisation keeps its entries from the
  // closing year's cut onwards.
  if (same_name(table, kScheduleTable)) {
    std::string cut(1, '\'');  // appended: g++ 12 -O3 misreads "'" + string (-Wrestrict)
    cut += schedule_kept_from(closing_year);
    cut += '\'';
    // With no closing-year schedule there is nothing to match, so any entry in the new year is a
    // difference.
    if (!has_old(f, table)) {
      return count(c, "select count(*) as v from main." + q(table)) > 0
                 ? fill_in(tr("{1} holds entries the closing year does not"), {table})
                 : "";
    }
    // A schedule identical to the closing year's passes. Otherwise it must equal the closing
    // year's restricted by kept_entry to the entries from the cut.
    const RowDifference copy = compare_rows(c, table, {}, nullptr, nullptr, "");
    if (!copy.any()) return "";
    const RowDifference purged = compare_rows(c, table, {}, kept_entry, nullptr, cut);
    return purged.any() ? describe(table, purged) : "";
  }
  // For any other emptied table, an empty table is what the initialisation leaves, so it passes at
  // once.
  const long long rows = count(c, "select count(*) as v from main." + q(table));
  if (rows == 0) return "";
  if (!has_old(f, table)) {
    return fill_in(trn("{1} holds {2} row the closing year does not",
                       "{1} holds {2} rows the closing year does not", form_of(rows)),
                   {table, platform::os::count_text(rows)});
  }
  // A non-empty emptied table passes only as an exact copy of the closing year's table.
  const RowDifference copy = compare_rows(c, table, {}, nullptr, nullptr, "");
  return copy.any() ? describe(table, copy) : "";
}

}  // namespace

std::string new_year_work(const operation::Context& context, int company, bool snapshot) {
  const auto& years = context.years();
  CompanyArchives archives(context, company,
                           snapshot ? platform::db::Mode::Snapshot : platform::db::Mode::Read);
  db::Connection& c = archives.connection;
  const Facts f = gather(c, years.next());
  // A carry-over already recorded in the new year means the archive is no longer as the
  // initialisation left it.
  if (f.open_items_marked) {
    return fill_in(tr("{1} records a carry-over into {2}"),
                   {accounting::kCarryMarkTable, years.next_text()});
  }
  if (const auto problems = schema_problems(c); !problems.empty()) return problems.front();

  std::vector<std::string> document_tables;
  try {
    document_tables = archive::emptied_document_tables(c);
  } catch (const platform::Error&) {
    // Without document types no document table is emptied: each is kept.
  }
  const auto names = not_kept_tables(document_tables);
  const std::set<std::string> not_kept(names.begin(), names.end());
  // Every kept table present in both archives must match the closing year exactly. The first table
  // that differs is reported.
  for (const std::string& table : f.old_tables) {
    if (not_kept.count(table)) continue;
    if (!has_new(f, table)) continue;  // shown by the schema
    const RowDifference d = compare_rows(c, table, {}, nullptr, nullptr, "");
    if (d.any()) return describe(table, d);
  }
  // Only the not-kept tables are looked at here. CONTATORI is left to counter_problems below, and
  // the carry tables are left out of this loop.
  for (const std::string& table : f.new_tables) {
    if (!not_kept.count(table) || same_name(table, "CONTATORI") ||
        same_name(table, accounting::kCarryMarkTable) ||
        same_name(table, accounting::kCarriedRowsTable)) {
      continue;
    }
    if (std::string work = emptied_table_work(c, f, table, years.closing); !work.empty()) {
      return work;
    }
  }
  // The counter problems are checked last, and only the first is reported, under its table's name.
  if (const auto problems = counter_problems(c, f, true); !problems.empty()) {
    return "CONTATORI: " + problems.front();
  }
  return "";
}

}  // namespace riapri::verify
