#include "verify/checks.h"

#include <algorithm>

#include "accounting/carry_mark.h"
#include "archive/initialisation.h"
#include "platform/os/error.h"
#include "verify/row_comparison.h"
#include "warehouse/opening_stock.h"

namespace riapri::verify::detail {

using archive::emptied_tables;
using archive::kScheduleTable;

namespace {

// The stock columns, upper case: the carry-overs rewrite them.
std::set<std::string> stock_columns() {
  std::set<std::string> names;
  for (const char* name : warehouse::kStockColumns) names.insert(upper(name));
  return names;
}

// What differs in one kept table, "" when nothing does.
std::string kept_table_problem(db::Connection& c, const Facts& f, const std::string& table) {
  if (!has_new(f, table)) return fill_in(tr("{1}: missing"), {table});
  try {
    RowDifference d;
    if (table == "ANAG_ART") {
      // The carry-over operations rewrite the stock fields.
      d = compare_rows(c, table, stock_columns(), nullptr, nullptr, "");
    } else if (table == "MOV_CONT") {
      // The open items carry-over adds rows after the closing year's.
      d = compare_rows(c, table, {}, nullptr, up_to_row, std::to_string(f.last_old_item));
    } else {
      d = compare_rows(c, table, {}, nullptr, nullptr, "");
    }
    return d.changed || d.added ? describe(table, d) : "";
  } catch (const platform::Error& e) {
    return fill_in(tr("{1}: cannot be compared ({2})"), {table, e.description()});
  }
}

}  // namespace

KeptTables kept_tables_of(db::Connection& c, const Facts& f,
                          const std::set<std::string>& not_kept) {
  KeptTables work;
  std::vector<double> size;
  for (const std::string& table : f.old_tables) {
    if (not_kept.count(table)) continue;
    work.tables.push_back(table);
    // The last row number stands for the size: it costs no pass.
    double rows = 0;
    try {
      rows = scalar(c, "select max(rowid) as v from " + std::string(kOld) + "." + q(table));
    } catch (const platform::Error&) {
      // Compared all the same; its own comparison says what fails.
    }
    size.push_back(rows);
  }
  // A table stays reported so until a comparison of it ends.
  for (const auto& table : work.tables) {
    work.problems.push_back(
        fill_in(tr("{1}: cannot be compared (the comparison did not end)"), {table}));
  }
  for (std::size_t i = 0; i < work.tables.size(); ++i) work.by_size.push_back(i);
  std::stable_sort(work.by_size.begin(), work.by_size.end(),
                   [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
  return work;
}

// Compares the tables of `work` not yet taken; `next` counts those taken.
void compare_kept_tables(db::Connection& c, const Facts& f, KeptTables& work,
                         std::atomic<std::size_t>& next) {
  for (std::size_t k; (k = next++) < work.by_size.size();) {
    const std::size_t i = work.by_size[k];
    work.problems[i] = kept_table_problem(c, f, work.tables[i]);
  }
}

Check kept_tables(const KeptTables& work) {
  Check check{tr_noop("kept tables"), true, ""};
  long long failing = 0;
  for (const std::string& problem : work.problems) {
    if (problem.empty()) continue;
    if (++failing == 1) check.detail = problem;
  }
  if (failing > 0) {
    check.ok = false;
    if (failing > 1) {
      check.detail += ' ';
      check.detail += counted(
          trn("(and {1} more table)", "(and {1} more tables)", form_of(failing - 1)), failing - 1);
    }
  } else {
    const auto tables = static_cast<long long>(work.tables.size());
    check.detail = counted(trn("{1} table as in the closing year",
                               "{1} tables as in the closing year", form_of(tables)),
                           tables);
  }
  return check;
}

std::vector<std::string> not_kept_tables(const std::vector<std::string>& document_tables) {
  std::vector<std::string> names = {"CONTATORI", upper(kScheduleTable),
                                    upper(accounting::kCarryMarkTable),
                                    upper(accounting::kCarriedRowsTable)};
  for (const auto& t : emptied_tables()) names.push_back(upper(t));
  for (const auto& t : document_tables) names.push_back(upper(t));
  return names;
}

}  // namespace riapri::verify::detail
