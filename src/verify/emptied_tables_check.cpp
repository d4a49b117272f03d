/*
 * Checks three things: the tables the new year starts empty hold no rows, with MOV_MAG allowed its
 * opening movements; the document tables are empty too; and the schedule table keeps only entries
 * due from the closing year's cut-off, unchanged. Every problem is collected and joined into one
 * detail separated by semicolons.
 */
#include "verify/checks.h"

#include "archive/initialisation.h"
#include "verify/row_comparison.h"
#include "warehouse/opening_stock.h"

namespace riapri::verify::detail {

using archive::emptied_tables;
using archive::kScheduleTable;
using archive::schedule_kept_from;

Check emptied_tables_check(db::Connection& c, const Facts& f,
                           const std::vector<std::string>& document_tables, int closing_year) {
  Check check{tr_noop("emptied tables"), true, ""};
  std::vector<std::string> problems;
  for (const std::string& table : emptied_tables()) {
    // A table the closing year lacks is skipped. One it has but the new year lacks is a problem.
    if (!has_old(f, table)) continue;
    if (!has_new(f, table)) {
      problems.push_back(fill_in(tr("{1} is missing"), {table}));
      continue;
    }
    const bool warehouse = same_name(table, "MOV_MAG");
    // For MOV_MAG a Null TipoMov also counts as left over, because "<>" alone never matches Null.
    const long long left = count(
        c,
        "select count(*) as v from main." + q(table) +
            (warehouse ? " where TipoMov is null or TipoMov <> ?" : ""),
        warehouse ? std::vector<Variant>{Variant(std::string(warehouse::kOpeningMovementType))}
                  : std::vector<Variant>{});
    if (left > 0) {
      problems.push_back(
          fill_in(warehouse ? trn("{1} holds {2} row other than opening movements",
                                  "{1} holds {2} rows other than opening movements", form_of(left))
                            : trn("{1} holds {2} row", "{1} holds {2} rows", form_of(left)),
                  {table, platform::os::count_text(left)}));
    }
  }
  for (const std::string& table : document_tables) {
    if (!has_old(f, table)) continue;
    if (!has_new(f, table)) {
      problems.push_back(fill_in(tr("{1} is missing"), {table}));
      continue;
    }
    const long long left = count(c, "select count(*) as v from main." + q(table));
    if (left > 0) {
      problems.push_back(fill_in(trn("{1} holds {2} row", "{1} holds {2} rows", form_of(left)),
                                 {table, platform::os::count_text(left)}));
    }
  }
  if (has_old(f, kScheduleTable) && !has_new(f, kScheduleTable)) {
    problems.push_back(fill_in(tr("{1} is missing"), {kScheduleTable}));
  } else if (has_old(f, kScheduleTable)) {
    std::string cut(1, '\'');  // appended: g++ 12 -O3 misreads "'" + string (-Wrestrict)
    cut += schedule_kept_from(closing_year);
    cut += '\'';
    // `cut` already holds the quotes, so it goes into both the SQL and the message as it is.
    const long long early = count(c, std::string("select count(*) as v from main.") +
                                         kScheduleTable + " where scadenza < " + cut);
    if (early > 0) {
      problems.push_back(fill_in(trn("{1} holds {2} entry due before {3}",
                                     "{1} holds {2} entries due before {3}", form_of(early)),
                                 {kScheduleTable, platform::os::count_text(early), cut}));
    }
    // Entries from the cut-off on are compared with the closing year's, and only changed or added
    // rows count as a problem here.
    const RowDifference d = compare_rows(c, kScheduleTable, {}, kept_entry, nullptr, cut);
    if (d.changed || d.added) problems.push_back(describe(kScheduleTable, d));
  }
  if (!problems.empty()) {
    check.ok = false;
    for (const auto& p : problems) check.detail += (check.detail.empty() ? "" : "; ") + p;
  } else if (f.opening_movements > 0) {
    check.detail =
        counted(trn("MOV_MAG holds {1} opening movement only",
                    "MOV_MAG holds {1} opening movements only", form_of(f.opening_movements)),
                f.opening_movements);
  }
  return check;
}

}  // namespace riapri::verify::detail
