#include "verify/verification.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "accounting/carry_mark.h"
#include "accounting/open_items.h"
#include "accounting/open_items_refresh.h"
#include "archive/initialisation.h"
#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "operation/shown_text.h"
#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"
#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/case_fold.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "warehouse/opening_stock.h"
#include "warehouse/opening_stock_refresh.h"

namespace riapri::verify {

namespace db = platform::db;
using archive::emptied_tables;
using archive::kScheduleTable;
using archive::reset_counter_names;
using archive::schedule_kept_from;
using db::Variant;

namespace {

// Amounts and quantities are sums of doubles: closer than this is equal.
constexpr double kTolerance = 0.005;

// The closing-year archive, attached to the new-year connection.
constexpr const char* kOld = "o";

std::string number_text(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

using platform::os::amount_text;

// The form of `n` for a text with a plural: trn's argument.
unsigned long form_of(long long n) { return static_cast<unsigned long>(n < 0 ? -n : n); }

// `n` put into `pattern` ("{1} rows"), chosen by trn for `n`.
std::string counted(const std::string& pattern, long long n) {
  return fill_in(pattern, {platform::os::count_text(n)});
}

std::string q(const std::string& identifier) { return db::quote_identifier(identifier); }

// A read-only, forward-only result of `sql` on `c`.
class Rows {
 public:
  Rows(db::Connection& c, const std::string& sql, std::vector<Variant> params = {}) {
    rs_.open(sql, c, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
             std::move(params));
  }
  bool done() { return rs_.eof(); }
  void next() { rs_.move_next(); }
  Variant operator[](std::string_view column) { return rs_.field(column); }
  double number(std::string_view column) {
    const Variant v = rs_.field(column);
    return v.is_null() ? 0.0 : v.to_number();
  }
  std::string text(std::string_view column) {
    const Variant v = rs_.field(column);
    return v.is_null() ? "Null" : v.to_text();
  }
  std::vector<std::string> columns() { return rs_.column_names(); }

 private:
  db::Recordset rs_;
};

// Column "v" of the first row, 0 without a row or with Null.
double scalar(db::Connection& c, const std::string& sql, std::vector<Variant> params = {}) {
  Rows rows(c, sql, std::move(params));
  return rows.done() ? 0.0 : rows.number("v");
}

long long count(db::Connection& c, const std::string& sql, std::vector<Variant> params = {}) {
  return static_cast<long long>(scalar(c, sql, std::move(params)));
}

// Table names of schema `schema`, upper case, without the engine's own.
std::set<std::string> table_names(db::Connection& c, const std::string& schema) {
  std::set<std::string> names;
  Rows rows(c, "select upper(name) as v from " + schema +
                   ".sqlite_master where type = 'table' and name not like 'sqlite%'");
  for (; !rows.done(); rows.next()) names.insert(rows.text("v"));
  return names;
}

// The key of a table or column name in the sets above: ASCII capitals, as
// SQLite's upper() gives them.
std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

using platform::fs::same_name;

// The difference of a table's rows between the two archives, rows matched by
// their row number (the new archive began as a byte copy of the old one),
// or by their content where the numbers may have moved.
struct RowDifference {
  long long changed = 0;  // closing-year rows missing or changed
  long long added = 0;    // rows of the new year not in the closing year
  std::string first;      // "row N (Column = value)" of the first difference, or ""
  bool any() const { return changed > 0 || added > 0; }
};

// True when the rows of `table` keep their numbers through a VACUUM: its
// row number is an INTEGER PRIMARY KEY.
bool rows_keep_numbers(db::Connection& c, const std::string& table) {
  Rows key(c,
           "select count(*) as v, max(upper(type) = 'INTEGER') as i from pragma_table_info(?, "
           "'main') where pk > 0",
           {Variant(table)});
  return key.number("v") == 1 && key.number("i") == 1;
}

// The rows of `table` of one side as a grouped multiset of their values,
// each value with its type and compared byte for byte.
std::string row_multiset(const std::string& schema, const std::string& table,
                         const std::vector<std::string>& columns, const std::string& where) {
  std::string values;
  for (const std::string& name : columns) {
    values += (values.empty() ? "" : ", ") + std::string("typeof(x.") + q(name) + "), cast(x." +
              q(name) + " as blob)";
  }
  std::string group;
  for (std::size_t i = 1; i <= 2 * columns.size(); ++i) {
    group += (i > 1 ? ", " : "") + std::to_string(i);
  }
  return "select " + values + ", count(*) from " + schema + "." + q(table) + " x where " + where +
         " group by " + group;
}

// The columns of `table` in `schema`.
std::vector<std::string> columns_of(db::Connection& c, const std::string& schema,
                                    const std::string& table) {
  Rows rows(c, "select * from " + schema + "." + q(table) + " where 0");
  return rows.columns();
}

// A restriction on the rows compared, written for a table alias.
using RowFilter = std::string (*)(const std::string& alias, const std::string& value);

// Compares the rows of `table` in both archives, matched by row number, on
// the closing year's columns but `left_out` (upper case). `old_filter` and
// `new_filter` (null for all rows), given `value`, restrict the rows compared
// on each side. One pass over the closing year's rows, each new-year row
// found by its row number, no sorting.
RowDifference compare_rows(db::Connection& c, const std::string& table,
                           const std::set<std::string>& left_out, RowFilter old_filter,
                           RowFilter new_filter, const std::string& value) {
  const auto old_columns = columns_of(c, kOld, table);
  const auto new_columns = columns_of(c, "main", table);
  std::set<std::string> new_upper;
  for (const auto& n : new_columns) new_upper.insert(upper(n));
  std::string differs;
  for (const std::string& name : old_columns) {
    if (left_out.count(upper(name))) continue;
    if (!new_upper.count(upper(name))) {
      throw platform::Error(platform::err::kUnspecified,
                            fill_in(tr("column {1} is missing"), {name}));
    }
    // Binary: a change of case is a change.
    differs += " or a." + q(name) + " is not b." + q(name) + " collate binary";
  }
  if (new_columns.size() != old_columns.size()) {
    throw platform::Error(
        platform::err::kUnspecified,
        fill_in(tr("{1} columns instead of {2}"),
                {std::to_string(new_columns.size()), std::to_string(old_columns.size())}));
  }
  const std::string old_on = old_filter ? " and (" + old_filter("a", value) + ")" : "";
  const std::string new_on = new_filter ? " and (" + new_filter("b", value) + ")" : "";
  // One join over the closing year's rows finds the rows changed or
  // missing. The new year's rows beyond those matched are the added: counted,
  // and looked for one by one only when there are any.
  RowDifference d;
  const std::string old_table = std::string(kOld) + "." + q(table);
  const std::string new_table = "main." + q(table);
  Rows changed(c, "select count(*) as v, min(a.rowid) as r from " + old_table + " a left join " +
                      new_table + " b on b.rowid = a.rowid" + new_on + " where (b.rowid is null" +
                      differs + ")" + old_on);
  d.changed = static_cast<long long>(changed.number("v"));
  const double first_changed = changed.number("r");
  long long matched = count(c, "select count(*) as v from " + old_table + " a where 1" + old_on);
  if (d.changed > 0) {
    matched -=
        count(c, "select count(*) as v from " + old_table + " a where not exists (select 1 from " +
                     new_table + " b where b.rowid = a.rowid" + new_on + ")" + old_on);
  }
  d.added = count(c, "select count(*) as v from " + new_table + " b where 1" + new_on) - matched;
  double first_added = 0;
  if (d.added > 0) {
    first_added = scalar(c, "select min(b.rowid) as v from " + new_table +
                                " b where not exists (select 1 from " + old_table +
                                " a where a.rowid = b.rowid" + old_on + ")" + new_on);
  }
  if (d.changed == 0 && d.added == 0) return d;

  if (!rows_keep_numbers(c, table)) {
    // A VACUUM may have renumbered the rows: what counts is whether the
    // same rows are there, as many times each. When they are not, the
    // differences by row number name the first.
    std::vector<std::string> compared;
    for (const std::string& name : old_columns) {
      if (!left_out.count(upper(name))) compared.push_back(name);
    }
    const std::string old_rows =
        row_multiset(kOld, table, compared, old_filter ? old_filter("x", value) : "1");
    const std::string new_rows =
        row_multiset("main", table, compared, new_filter ? new_filter("x", value) : "1");
    const bool same_rows =
        count(c, "select count(*) as v from (" + old_rows + " except " + new_rows + ")") == 0 &&
        count(c, "select count(*) as v from (" + new_rows + " except " + old_rows + ")") == 0;
    if (same_rows) return RowDifference{};
  }

  // The first differing row, named by its first column.
  const bool in_old = d.changed > 0 && (d.added == 0 || first_changed <= first_added);
  const auto rowid = static_cast<long long>(in_old ? first_changed : first_added);
  Rows row(
      c,
      "select * from " + std::string(in_old ? kOld : "main") + "." + q(table) + " where rowid = ?",
      {Variant(rowid)});
  d.first = fill_in(tr("row {1}"), {std::to_string(rowid)});
  if (!row.done()) {
    const auto names = row.columns();
    if (!names.empty()) d.first += " (" + names[0] + " = " + row.text(names[0]) + ")";
  }
  return d;
}

std::string describe(const std::string& table, const RowDifference& d) {
  return table + ": " +
         (d.first.empty() ? "" : fill_in(tr("{1} differs; "), {operation::shown(d.first)})) +
         counted(trn("{1} closing-year row changed or missing",
                     "{1} closing-year rows changed or missing", form_of(d.changed)),
                 d.changed) +
         ", " + counted(trn("{1} row added", "{1} rows added", form_of(d.added)), d.added);
}

std::string up_to_row(const std::string& alias, const std::string& last) {
  return alias + ".rowid <= " + last;
}

std::string kept_entry(const std::string& alias, const std::string& cut) {
  return alias + ".scadenza is null or " + alias + ".scadenza >= " + cut;
}

// The stock columns, upper case: the carry-overs rewrite them.
std::set<std::string> stock_columns() {
  std::set<std::string> names;
  for (const char* name : warehouse::kStockColumns) names.insert(upper(name));
  return names;
}

// Deposits 1..5 as rows, and the stock field of deposit d.k of article `a`.
constexpr const char* kDeposits =
    "(select 1 as k union all select 2 union all select 3 union all select 4 union all "
    "select 5) d";
std::string stock_of(const std::string& a) {
  std::string value = "coalesce(case d.k";
  int k = 0;
  for (const char* column : warehouse::kStockColumns) {
    value += " when " + std::to_string(++k) + " then " + a + "." + q(column);
  }
  return value + " end, 0)";
}

// The deposits the opening stock carries as rows: k, the deposit's number
// among the stock columns, and its code.
std::string opening_deposits() {
  std::string rows;
  for (const auto& deposit : warehouse::kOpeningDeposits) {
    int k = 0;
    for (const char* column : warehouse::kStockColumns) {
      ++k;
      if (std::string_view(column) == deposit.stock_column) break;
    }
    rows += std::string(rows.empty() ? "select " : " union all select ") + std::to_string(k) +
            " as k, '" + deposit.code + "' as dep";
  }
  return "(" + rows + ") d";
}

// The opening movement type as an SQL literal (a constant of ours).
std::string opening_type() {
  std::string literal = "'";
  literal += warehouse::kOpeningMovementType;
  literal += '\'';
  return literal;
}

std::string deposit_text(double k) {
  std::string text = "0";
  text += number_text(k);
  return text;
}

// What the checks share about the two archives.
struct Facts {
  std::set<std::string> old_tables, new_tables;
  long long opening_movements = 0;  // MOV_MAG rows of type RIAPERTURA
  long long last_old_item = 0;      // the closing year's last MOV_CONT row number
  long long carried_items = 0;      // MOV_CONT rows added after it
  bool open_items_marked = false;   // the carry-over recorded itself
  long long marked_items = 0;       // the items its marks record, all told
  double marked_total = 0;          // and their total
};

bool has_old(const Facts& f, const std::string& table) { return f.old_tables.count(upper(table)); }
bool has_new(const Facts& f, const std::string& table) { return f.new_tables.count(upper(table)); }

Check integrity(db::Connection& c) {
  Check check{tr_noop("integrity"), true, ""};
  Rows rows(c, "select integrity_check as v from pragma_integrity_check");
  const std::string first = rows.done() ? "" : rows.text("v");
  if (first != "ok") {
    check.ok = false;
    check.detail = fill_in(tr("the integrity check says: {1}"), {first});
  }
  return check;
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

// The kept tables' comparisons, taken one at a time by each connection that
// works on them, largest first so that the connections end close together.
struct KeptTables {
  std::vector<std::string> tables;    // in name order
  std::vector<std::size_t> by_size;   // indexes into `tables`, largest first
  std::vector<std::string> problems;  // per table, "" when it is as before
};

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
      check.detail +=
          " " + counted(trn("(and {1} more table)", "(and {1} more tables)", form_of(failing - 1)),
                        failing - 1);
    }
  } else {
    const auto tables = static_cast<long long>(work.tables.size());
    check.detail = counted(trn("{1} table as in the closing year",
                               "{1} tables as in the closing year", form_of(tables)),
                           tables);
  }
  return check;
}

Check emptied_tables_check(db::Connection& c, const Facts& f,
                           const std::vector<std::string>& document_tables, int closing_year) {
  Check check{tr_noop("emptied tables"), true, ""};
  std::vector<std::string> problems;
  for (const std::string& table : emptied_tables()) {
    if (!has_old(f, table)) continue;
    if (!has_new(f, table)) {
      problems.push_back(fill_in(tr("{1} is missing"), {table}));
      continue;
    }
    const bool warehouse = same_name(table, "MOV_MAG");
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
    const std::string cut = "'" + schedule_kept_from(closing_year) + "'";
    const long long early = count(c, std::string("select count(*) as v from main.") +
                                         kScheduleTable + " where scadenza < " + cut);
    if (early > 0) {
      problems.push_back(fill_in(trn("{1} holds {2} entry due before {3}",
                                     "{1} holds {2} entries due before {3}", form_of(early)),
                                 {kScheduleTable, platform::os::count_text(early), cut}));
    }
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

// What differs in CONTATORI, row by row in their order. The first row's
// reset counters must be 0 (the warehouse one may count the opening
// movements) and its accounting counter the closing year's advanced by the
// items carried; with `copy_or_reset`, instead, each of its reset counters
// either the closing year's or 0 and every other value the closing year's.
// Every other row and value as in the closing year; a Null counter where a
// number belongs differs.
std::vector<std::string> counter_problems(db::Connection& c, const Facts& f, bool copy_or_reset) {
  if (!has_old(f, "CONTATORI") || !has_new(f, "CONTATORI")) {
    return {fill_in(tr("{1} is missing"), {"CONTATORI"})};
  }
  std::vector<std::string> problems;
  const long long rows_now = count(c, "select count(*) as v from main.CONTATORI");
  const long long rows_before =
      count(c, std::string("select count(*) as v from ") + kOld + ".CONTATORI");
  if (rows_now == 0 || rows_before == 0) return {tr("CONTATORI has no row")};
  if (rows_now != rows_before) {
    problems.push_back(
        fill_in(trn("CONTATORI has {1} row, {2} in the closing year",
                    "CONTATORI has {1} rows, {2} in the closing year", form_of(rows_now)),
                {std::to_string(rows_now), std::to_string(rows_before)}));
  }
  std::set<std::string> reset;
  for (const auto& name : reset_counter_names()) reset.insert(upper(name));
  Rows now(c, "select * from main.CONTATORI order by rowid");
  Rows before(c, std::string("select * from ") + kOld + ".CONTATORI order by rowid");
  for (long long row = 1; !now.done() && !before.done(); ++row, now.next(), before.next()) {
    const std::string where =
        row == 1 ? "" : " (" + fill_in(tr("row {1}"), {std::to_string(row)}) + ")";
    for (const std::string& name : before.columns()) {
      const std::string u = upper(name);
      const Variant value = now[name];
      const std::string was = before.text(name);
      if (row == 1 && reset.count(u)) {
        if (copy_or_reset) {
          if (value.is_null() ? was != "Null" : value.to_number() != 0 && now.text(name) != was) {
            problems.push_back(fill_in(tr("{1} is {2}, neither 0 nor the closing year's {3}"),
                                       {name, now.text(name), was}));
          }
        } else if (value.is_null()) {
          problems.push_back(fill_in(tr("{1} is Null, expected 0"), {name}));
        } else if (u == "PROGR_MOV_MAG") {
          if (value.to_number() != 0 &&
              value.to_number() != static_cast<double>(f.opening_movements)) {
            problems.push_back(fill_in(
                tr("{1} is {2}, expected 0 or the {3} opening movements"),
                {name, number_text(value.to_number()), std::to_string(f.opening_movements)}));
          }
        } else if (value.to_number() != 0) {
          problems.push_back(
              fill_in(tr("{1} is {2}, expected 0"), {name, number_text(value.to_number())}));
        }
      } else if (row == 1 && u == "PROGR_MOV_CONT" && !copy_or_reset) {
        const double expected = before.number(name) + static_cast<double>(f.carried_items);
        if (value.is_null() || value.to_number() != expected) {
          problems.push_back(fill_in(
              tr("{1} is {2}, expected {3} (the closing year's {4} + {5} items carried)"),
              {name, now.text(name), number_text(expected), was, std::to_string(f.carried_items)}));
        }
      } else if (now.text(name) != was) {
        problems.push_back(fill_in(tr("{1} is {2}, {3} in the closing year"),
                                   {name + where, now.text(name), was}));
      }
    }
  }
  return problems;
}

Check counters(db::Connection& c, const Facts& f) {
  Check check{tr_noop("counters"), true, ""};
  const std::vector<std::string> problems = counter_problems(c, f, false);
  if (!problems.empty()) {
    check.ok = false;
    check.detail = problems.front();
    if (problems.size() > 1) {
      const auto more = static_cast<long long>(problems.size() - 1);
      check.detail +=
          " " +
          counted(trn("(and {1} more counter)", "(and {1} more counters)", form_of(more)), more);
    }
  }
  return check;
}

// The engine's name of a kind of schema entry, in the user's language.
std::string entry_kind(const std::string& type) {
  if (type == "table") return tr("table");
  if (type == "index") return tr("index");
  if (type == "trigger") return tr("trigger");
  if (type == "view") return tr("view");
  return type;
}

// What differs in the schema: every table, column, index and trigger of the
// new-year archive must be the closing year's (the same statement), but
// for riapri's own carry-over tables, which the new year may add.
std::vector<std::string> schema_problems(db::Connection& c) {
  const std::string mark = upper(accounting::kCarryMarkTable);
  const std::string rows = upper(accounting::kCarriedRowsTable);
  const auto entries = [&](const std::string& schema) {
    return "select type, name, tbl_name, sql from " + schema +
           ".sqlite_master where name not like 'sqlite\\_%' escape '\\' and upper(tbl_name) not "
           "in ('" +
           mark + "', '" + rows + "')";
  };
  std::vector<std::string> problems;
  Rows missing(c, "select type, name from (" + entries(kOld) + " except " + entries("main") +
                      ") order by name");
  for (; !missing.done(); missing.next()) {
    problems.push_back(
        fill_in(tr("{1} {2} is missing or changed"),
                {entry_kind(missing.text("type")), operation::shown(missing.text("name"))}));
  }
  Rows added(c, "select type, name from (" + entries("main") + " except " + entries(kOld) +
                    ") order by name");
  for (; !added.done(); added.next()) {
    problems.push_back(
        fill_in(tr("{1} {2} is not in the closing year"),
                {entry_kind(added.text("type")), operation::shown(added.text("name"))}));
  }
  return problems;
}

Check schema(db::Connection& c) {
  Check check{tr_noop("schema"), true, ""};
  const std::vector<std::string> problems = schema_problems(c);
  if (!problems.empty()) {
    check.ok = false;
    check.detail = problems.front();
    if (problems.size() > 1) {
      const auto more = static_cast<long long>(problems.size() - 1);
      check.detail += " " + counted(trn("(and {1} more difference)", "(and {1} more differences)",
                                        form_of(more)),
                                    more);
    }
  }
  return check;
}

// The first article and deposit whose stock field differs from the sum of
// the new archive's movements, as a text; "" when none does.
std::string stock_against_movements(db::Connection& c) {
  Rows rows(c, "select a.CodArt as art, d.k as k, " + stock_of("a") +
                   " as stock, coalesce(m.q, 0) as moved from main.ANAG_ART a cross join " +
                   kDeposits +
                   " left join (select CodArt, Dep, sum(Qta) as q from main.MOV_MAG group by "
                   "CodArt, Dep) m on m.CodArt = a.CodArt and m.Dep = '0' || d.k where abs(" +
                   stock_of("a") + " - coalesce(m.q, 0)) > " + number_text(kTolerance / 5) +
                   " order by a.rowid, d.k limit 1");
  if (rows.done()) return "";
  return fill_in(tr("article {1} deposit {2}: stock {3}, its movements add up to {4}"),
                 {rows.text("art"), deposit_text(rows.number("k")),
                  number_text(rows.number("stock")), number_text(rows.number("moved"))});
}

Check stock(db::Connection& c, const Facts& f) {
  Check check{tr_noop("stock"), true, ""};
  if (!has_old(f, "ANAG_ART") || !has_new(f, "ANAG_ART") || !has_new(f, "MOV_MAG")) {
    check.detail = tr("no article register");
    return check;
  }
  if (f.opening_movements > 0) {
    // The opening movements carry deposits 01 and 02 of every article.
    Rows opened(
        c, "select a.CodArt as art, d.k as k, " + stock_of("a") +
               " as closing, coalesce(m.q, 0) as opened from " + kOld + ".ANAG_ART a cross join " +
               opening_deposits() +
               " left join (select CodArt, Dep, sum(Qta) as q from main.MOV_MAG where TipoMov = " +
               opening_type() +
               " group by CodArt, Dep) m on m.CodArt = a.CodArt and m.Dep = d.dep where abs(" +
               stock_of("a") + " - coalesce(m.q, 0)) > " + number_text(kTolerance / 5) +
               " order by a.rowid, d.k limit 1");
    if (!opened.done()) {
      check.ok = false;
      check.detail =
          fill_in(tr("article {1} deposit {2}: opening quantity {3}, closing-year stock {4}"),
                  {opened.text("art"), deposit_text(opened.number("k")),
                   number_text(opened.number("opened")), number_text(opened.number("closing"))});
      return check;
    }
    const double all_opened =
        scalar(c, "select total(Qta) as v from main.MOV_MAG where TipoMov = " + opening_type());
    std::string opening_stock;
    for (const auto& deposit : warehouse::kOpeningDeposits) {
      opening_stock += (opening_stock.empty() ? "" : " + ") + std::string("coalesce(") +
                       q(deposit.stock_column) + ", 0)";
    }
    const double all_closing =
        scalar(c, "select total(" + opening_stock + ") as v from " + kOld + ".ANAG_ART");
    if (std::fabs(all_opened - all_closing) > kTolerance) {
      check.ok = false;
      check.detail = fill_in(tr("the opening movements add up to {1}, the closing-year stock of "
                                "deposits 01 and 02 to {2}"),
                             {number_text(all_opened), number_text(all_closing)});
      return check;
    }
    const std::string off = stock_against_movements(c);
    if (!off.empty()) {
      check.ok = false;
      check.detail = off;
      return check;
    }
    check.detail = tr("opening stock carried, stock fields match the movements");
    return check;
  }

  // Not carried yet: the stock is still the closing year's, or a
  // recomputation made it that of this year's movements.
  Rows changed(c, "select n.CodArt as art, d.k as k, " + stock_of("n") + " as now, " +
                      stock_of("a") + " as before from main.ANAG_ART n join " + kOld +
                      ".ANAG_ART a on a.rowid = n.rowid cross join " + kDeposits + " where " +
                      stock_of("n") + " <> " + stock_of("a") + " order by n.rowid, d.k limit 1");
  if (changed.done()) {
    check.detail = tr("as in the closing year (opening stock not carried)");
    return check;
  }
  if (stock_against_movements(c).empty()) {
    check.detail = tr("recomputed from this year's movements (opening stock not carried)");
    return check;
  }
  check.ok = false;
  check.detail =
      fill_in(tr("article {1} deposit {2}: stock {3}, {4} in the closing year, and not "
                 "the sum of this year's movements either"),
              {changed.text("art"), deposit_text(changed.number("k")),
               number_text(changed.number("now")), number_text(changed.number("before"))});
  return check;
}

// The open items of the closing year, or the items carried into the new
// year, as a grouped multiset of the columns a carried item keeps; numbers
// compared as numbers, text byte for byte.
std::string item_multiset(const std::string& from) {
  std::string values;
  std::string group;
  int i = 0;
  for (const char* name : accounting::kCarriedItemColumns) {
    const std::string x = "x." + q(name);
    // Appended, not added to a literal: g++ 12 -O3 reports a false overlap
    // (-Wrestrict) in operator+(const char*, string&&).
    if (i) {
      values += ", ";
      group += ", ";
    }
    values += "case when typeof(" + x + ") in ('integer', 'real') then round(" + x +
              ", 6) else cast(" + x + " as blob) end";
    group += std::to_string(i + 1);
    ++i;
  }
  return "select " + values + ", count(*) from " + from + " group by " + group;
}

Check open_items(db::Connection& c, const Facts& f) {
  Check check{tr_noop("open items"), true, ""};
  if (!has_old(f, "MOV_CONT") || !has_new(f, "MOV_CONT")) {
    check.detail = tr("no accounting movements");
    return check;
  }
  const std::string open_condition = accounting::kOpenItemCondition;
  Rows open(c, std::string("select count(*) as n, total(Totale_Mov_Cont) as t from ") + kOld +
                   ".MOV_CONT where " + open_condition);
  const auto open_count = static_cast<long long>(open.number("n"));
  const double open_total = open.number("t");
  if (f.carried_items == 0 && !f.open_items_marked) {
    check.detail =
        counted(trn("not carried ({1} open item in the closing year)",
                    "not carried ({1} open items in the closing year)", form_of(open_count)),
                open_count);
    return check;
  }
  Rows carried(c,
               "select count(*) as n, total(Totale_Mov_Cont) as t, "
               "total(" +
                   open_condition + ") as still_open from main.MOV_CONT where rowid > ?",
               {Variant(f.last_old_item)});
  const double carried_total = carried.number("t");
  const auto still_open = static_cast<long long>(carried.number("still_open"));
  const std::string closing_items =
      item_multiset(std::string(kOld) + ".MOV_CONT x where x." + open_condition);
  const std::string carried_items =
      item_multiset("main.MOV_CONT x where x.rowid > " + std::to_string(f.last_old_item));
  const long long not_carried =
      count(c, "select count(*) as v from (" + closing_items + " except " + carried_items + ")");
  const long long not_open =
      count(c, "select count(*) as v from (" + carried_items + " except " + closing_items + ")");
  std::vector<std::string> problems;
  if (not_carried > 0 || not_open > 0) {
    problems.push_back(
        fill_in(trn("{1} item carried (total {2})", "{1} items carried (total {2})",
                    form_of(f.carried_items)),
                {platform::os::count_text(f.carried_items), amount_text(carried_total)}) +
        ", " +
        fill_in(trn("the closing year has {1} open item (total {2})",
                    "the closing year has {1} open items (total {2})", form_of(open_count)),
                {platform::os::count_text(open_count), amount_text(open_total)}) +
        "; " +
        counted(trn("{1} closing-year open item is not among them as it was (account, document, "
                    "date, amount)",
                    "{1} closing-year open items are not among them as they were (account, "
                    "document, date, amount)",
                    form_of(not_carried)),
                not_carried) +
        ", " +
        counted(trn("{1} carried item is not a closing-year open item",
                    "{1} carried items are not closing-year open items", form_of(not_open)),
                not_open));
  } else if (still_open != f.carried_items) {
    const long long closed = f.carried_items - still_open;
    problems.push_back(counted(
        trn("{1} carried item is not open", "{1} carried items are not open", form_of(closed)),
        closed));
  }
  if (!f.open_items_marked) {
    problems.push_back(
        fill_in(trn("{1} records no carry-over of the open items, yet MOV_CONT "
                    "holds {2} item added",
                    "{1} records no carry-over of the open items, yet MOV_CONT "
                    "holds {2} items added",
                    form_of(f.carried_items)),
                {accounting::kCarryMarkTable, platform::os::count_text(f.carried_items)}));
  } else if (f.marked_items != f.carried_items ||
             std::fabs(f.marked_total - carried_total) > kTolerance) {
    problems.push_back(
        fill_in(trn("{1} records {2} item (total {3})", "{1} records {2} items (total {3})",
                    form_of(f.marked_items)),
                {accounting::kCarryMarkTable, platform::os::count_text(f.marked_items),
                 amount_text(f.marked_total)}) +
        ", " +
        fill_in(trn("MOV_CONT holds {1} item carried (total {2})",
                    "MOV_CONT holds {1} items carried (total {2})", form_of(f.carried_items)),
                {platform::os::count_text(f.carried_items), amount_text(carried_total)}));
  }
  if (!problems.empty()) {
    check.ok = false;
    for (const auto& p : problems) check.detail += (check.detail.empty() ? "" : "; ") + p;
  } else {
    check.detail = fill_in(trn("{1} item carried, total {2}", "{1} items carried, total {2}",
                               form_of(f.carried_items)),
                           {platform::os::count_text(f.carried_items), amount_text(carried_total)});
  }
  return check;
}

Facts gather(db::Connection& c, int new_year) {
  Facts f;
  f.old_tables = table_names(c, kOld);
  f.new_tables = table_names(c, "main");
  if (has_new(f, "MOV_MAG")) {
    f.opening_movements =
        count(c, "select count(*) as v from main.MOV_MAG where TipoMov = " + opening_type());
  }
  if (has_old(f, "MOV_CONT") && has_new(f, "MOV_CONT")) {
    f.last_old_item = count(c, std::string("select max(rowid) as v from ") + kOld + ".MOV_CONT");
    f.carried_items = count(c, "select count(*) as v from main.MOV_CONT where rowid > ?",
                            {Variant(f.last_old_item)});
  }
  if (has_new(f, accounting::kCarryMarkTable)) {
    Rows marks(c,
               std::string("select count(*) as n, total(quanti) as items, total(totale) as t "
                           "from main.") +
                   accounting::kCarryMarkTable + " where operazione = ? and anno = ?",
               {Variant(accounting::kCarryOpenItems), Variant(new_year)});
    f.open_items_marked = marks.number("n") > 0;
    f.marked_items = static_cast<long long>(marks.number("items"));
    f.marked_total = marks.number("t");
  }
  return f;
}

// Runs one check; a failure of the engine fails the check with its reason.
template <typename Run>
Check guarded(const char* name, Run&& run) {
  try {
    return run();
  } catch (const platform::Error& e) {
    return Check{name, false, fill_in(tr("cannot be checked: {1}"), {e.description()})};
  }
}

}  // namespace

bool CompanyCheck::holds() const {
  if (!error.empty() || !not_reopened.empty()) return false;
  for (const auto& c : checks) {
    if (!c.ok) return false;
  }
  return true;
}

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

// Company n's two archives on one read-only connection: the new year's as
// the main schema, the closing year's attached as kOld.
class CompanyArchives {
 public:
  CompanyArchives(const operation::Context& context, int n, db::Mode mode)
      : connection(context.paths()) {
    const auto& years = context.years();
    const auto& settings = context.settings();
    const std::string folder = layout::company_folder_name(n);
    const std::string& base = context.installation.base;
    // The closing-year archive is opened on its own first, so that its
    // workgroup and format are checked as for any other open.
    const std::string closing_path = layout::archive_path(base, n, years.closing);
    const std::string new_path = layout::archive_path(base, n, years.next());
    naming(context, closing_path, [&] {
      db::Connection old_year(context.paths(), context.busy_timeout_ms());
      old_year.set_mode(mode);
      old_year.open(layout::company_connection_string(settings, base, folder, years.closing,
                                                      context.installation.workgroup_folder));
      old_year.close();
    });
    new_year_string = layout::company_connection_string(settings, base, folder, years.next(),
                                                        context.installation.workgroup_folder);
    closing_host = context.paths().to_host(closing_path).string();
    connection.set_mode(mode);
    naming(context, new_path, [&] { connection.open(new_year_string); });
    naming(context, closing_path, [&] { connection.attach_read_only(closing_host, kOld); });
  }

  db::Connection connection;
  std::string new_year_string;
  std::string closing_host;

 private:
  // Runs `open`; its failure names the archive `path` (a Windows path) and,
  // where one stands beside it, the journal or WAL an interrupted write left.
  template <typename Open>
  static void naming(const operation::Context& context, const std::string& path, Open&& open) {
    try {
      open();
    } catch (const platform::Error& e) {
      std::string why = e.description();
      for (const char* suffix : {"-journal", "-wal"}) {
        std::filesystem::path left = context.paths().to_host(path);
        left += suffix;
        if (context.fs().host().status(left).exists()) {
          why += "; " + fill_in(tr("{1} stands beside it, left by a write that did not end: the "
                                   "archive's next open for writing settles it"),
                                {left.filename().string()});
          break;
        }
      }
      throw platform::Error(e.number(),
                            fill_in(tr("the archive {1} cannot be opened: {2}"), {path, why}));
    }
  }
};

std::vector<std::string> not_kept_tables(const std::vector<std::string>& document_tables) {
  std::vector<std::string> names = {"CONTATORI", upper(kScheduleTable),
                                    upper(accounting::kCarryMarkTable),
                                    upper(accounting::kCarriedRowsTable)};
  for (const auto& t : emptied_tables()) names.push_back(upper(t));
  for (const auto& t : document_tables) names.push_back(upper(t));
  return names;
}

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
  for (Check& check : checks) {
    if (check.ok) continue;
    if (check.name == "open items") {
      Unheard unheard;
      const auto r = accounting::refresh_open_items(
          context, n, true, static_cast<accounting::MovementObserver&>(unheard));
      const auto& p = r.refresh;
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

    const Facts f = gather(c, years.next());
    std::vector<std::string> document_tables;
    std::string documents_error;
    try {
      document_tables = archive::emptied_document_tables(c);
    } catch (const platform::Error& e) {
      documents_error = e.description();
    }
    const auto names = not_kept_tables(document_tables);
    KeptTables kept = kept_tables_of(c, f, std::set<std::string>(names.begin(), names.end()));
    std::atomic<std::size_t> next_table{0};

    // A second read-only connection runs the integrity check, then shares the
    // kept tables' comparisons, the two together taking about as long as the
    // comparisons alone: both read the archives, neither waits for the other.
    std::optional<Check> integrity_result;
    std::string second_failure;  // why the second connection stopped
    std::thread second([&] {
      try {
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
    const Check integrity_check =
        integrity_result ? *integrity_result
                         : Check{tr_noop("integrity"), false,
                                 fill_in(tr("cannot be checked: {1}"), {second_failure})};
    result.checks = {integrity_check, schema_check, kept_tables(kept), emptied, counters_check,
                     stocked,         carried};
    point_the_way(context, n, result.checks);
  } catch (const std::exception& e) {
    result.error = operation::error_description(e);
  }
  return result;
}

// The first row difference of a table the initialisation empties from both
// what a plain copy holds and what the initialisation leaves: "" when the
// table is one or the other.
std::string emptied_table_work(db::Connection& c, const Facts& f, const std::string& table,
                               int closing_year) {
  if (!has_new(f, table)) return "";  // a table dropped shows in the schema
  if (same_name(table, kScheduleTable)) {
    const std::string cut = "'" + schedule_kept_from(closing_year) + "'";
    if (!has_old(f, table)) {
      return count(c, "select count(*) as v from main." + q(table)) > 0
                 ? fill_in(tr("{1} holds entries the closing year does not"), {table})
                 : "";
    }
    const RowDifference copy = compare_rows(c, table, {}, nullptr, nullptr, "");
    if (!copy.any()) return "";
    const RowDifference purged = compare_rows(c, table, {}, kept_entry, nullptr, cut);
    return purged.any() ? describe(table, purged) : "";
  }
  const long long rows = count(c, "select count(*) as v from main." + q(table));
  if (rows == 0) return "";
  if (!has_old(f, table)) {
    return fill_in(trn("{1} holds {2} row the closing year does not",
                       "{1} holds {2} rows the closing year does not", form_of(rows)),
                   {table, platform::os::count_text(rows)});
  }
  const RowDifference copy = compare_rows(c, table, {}, nullptr, nullptr, "");
  return copy.any() ? describe(table, copy) : "";
}

}  // namespace

Verification verify_companies(const operation::Context& context,
                              const std::vector<int>& companies) {
  Verification v;
  for (int n : companies) v.companies.push_back(verify_company(context, n));
  return v;
}

std::string new_year_work(const operation::Context& context, int company, bool snapshot) {
  const auto& years = context.years();
  CompanyArchives archives(context, company,
                           snapshot ? platform::db::Mode::Snapshot : platform::db::Mode::Read);
  db::Connection& c = archives.connection;
  const Facts f = gather(c, years.next());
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
  for (const std::string& table : f.old_tables) {
    if (not_kept.count(table)) continue;
    if (!has_new(f, table)) continue;  // shown by the schema
    const RowDifference d = compare_rows(c, table, {}, nullptr, nullptr, "");
    if (d.any()) return describe(table, d);
  }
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
  if (const auto problems = counter_problems(c, f, true); !problems.empty()) {
    return "CONTATORI: " + problems.front();
  }
  return "";
}

std::string verification_report(const Verification& verification, const layout::Years& years,
                                const platform::os::LocalDateTime& at) {
  std::string out = fill_in(tr("Verification of the new year {1} against the closing year {2}"),
                            {years.next_text(), years.closing_text()}) +
                    ", " + platform::os::date_text(at) + " " +
                    platform::os::time_text(at.hour, at.minute) + "\n";
  if (verification.companies.empty()) {
    out += "\n" +
           fill_in(tr("No company has an archive for {1} or {2}."),
                   {years.closing_text(), years.next_text()}) +
           "\n";
  }
  // The labels in one column, as wide as the widest of the language.
  const std::string closing_label = tr("closing year");
  const std::string new_label = tr("new year");
  std::size_t width = 16;
  for (const std::string* label : {&closing_label, &new_label}) {
    width = std::max(width, platform::os::text_columns(*label) + 1);
  }
  for (const auto& company : verification.companies) {
    for (const auto& check : company.checks) {
      width = std::max(width, platform::os::text_columns(tr(check.name.c_str())) + 1);
    }
  }
  const auto padded = [width](const std::string& label) {
    return label + std::string(width - std::min(width, platform::os::text_columns(label)), ' ');
  };
  long long verified = 0;
  std::vector<std::string> others;
  for (const auto& company : verification.companies) {
    const std::string number = std::to_string(company.company);
    out += '\n';
    out += fill_in(tr("Company {1}"), {number});
    if (!company.name.empty()) {
      out += ": ";
      out += operation::shown(company.name);
    }
    out += '\n';
    out += "  " + padded(closing_label) + operation::shown(company.closing_archive) + "\n";
    out += "  " + padded(new_label) + operation::shown(company.new_archive) + "\n";
    if (!company.not_reopened.empty()) {
      const std::string why = operation::shown(company.not_reopened);
      out += "  " + fill_in(tr("not reopened: {1}"), {why}) + "\n";
      others.push_back(fill_in(tr("company {1} not reopened: {2}"), {number, why}));
      continue;
    }
    if (!company.error.empty()) {
      const std::string why = operation::shown(company.error);
      out += "  " + fill_in(tr("not checked: {1}"), {why}) + "\n";
      others.push_back(fill_in(tr("company {1} not checked: {2}"), {number, why}));
      continue;
    }
    std::vector<std::string> failing;
    for (const auto& check : company.checks) {
      const std::string label = padded(tr(check.name.c_str()));
      if (check.ok) {
        out += "  " + label + tr("ok") + (check.detail.empty() ? "" : ": " + check.detail) + "\n";
      } else {
        out += "  " + label + tr("DIFFERS") + ": " + check.detail + "\n";
        failing.push_back(tr(check.name.c_str()));
      }
    }
    if (failing.empty()) {
      ++verified;
    } else {
      std::string names;
      for (std::size_t i = 0; i < failing.size(); ++i) {
        names += (i == 0                    ? ""
                  : i + 1 == failing.size() ? std::string(tr(" and "))
                                            : ", ") +
                 failing[i];
      }
      others.push_back(fill_in(trn("company {1} reopened, but its {2} check fails",
                                   "company {1} reopened, but its {2} checks fail", failing.size()),
                               {number, names}));
    }
  }
  const auto total = static_cast<long long>(verification.companies.size());
  if (total > 0 && others.empty()) {
    out += "\n" + std::string(tr("Result: every check holds.")) + "\n";
  } else if (total > 0) {
    std::string result =
        fill_in(trn("Result: {1} of {2} company reopened and verified",
                    "Result: {1} of {2} companies reopened and verified", form_of(total)),
                {std::to_string(verified), std::to_string(total)});
    for (const auto& other : others) result += "; " + other;
    out += "\n" + result + ".\n";
  } else {
    out += "\n" + std::string(tr("Result: nothing to verify.")) + "\n";
  }
  return out;
}

}  // namespace riapri::verify
