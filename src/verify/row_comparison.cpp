#include "verify/row_comparison.h"

#include "operation/shown_text.h"
#include "platform/os/error.h"

namespace riapri::verify::detail {

namespace {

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

}  // namespace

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

}  // namespace riapri::verify::detail
