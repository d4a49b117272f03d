/*
 * Compares the CONTATORI table of the new-year archive with the closing year's, row by row, and
 * turns the differences into the counters check. counter_problems collects every difference as
 * text, and counters reports the first one and how many more there are.
 */
#include "verify/checks.h"

#include "archive/initialisation.h"

namespace riapri::verify::detail {

using archive::reset_counter_names;

std::vector<std::string> counter_problems(db::Connection& c, const Facts& f, bool copy_or_reset) {
  // Without the table on both sides nothing can be compared, so the only problem returned is that
  // it is missing.
  if (!has_old(f, "CONTATORI") || !has_new(f, "CONTATORI")) {
    return {fill_in(tr("{1} is missing"), {"CONTATORI"})};
  }
  std::vector<std::string> problems;
  const long long rows_now = count(c, "select count(*) as v from main.CONTATORI");
  const long long rows_before =
      count(c, std::string("select count(*) as v from ") + kOld + ".CONTATORI");
  // An empty table on either side stops here too, since the row pairing below would compare
  // nothing.
  if (rows_now == 0 || rows_before == 0) return {tr("CONTATORI has no row")};
  if (rows_now != rows_before) {
    problems.push_back(
        fill_in(trn("CONTATORI has {1} row, {2} in the closing year",
                    "CONTATORI has {1} rows, {2} in the closing year", form_of(rows_now)),
                {std::to_string(rows_now), std::to_string(rows_before)}));
  }
  std::set<std::string> reset;
  // Names are compared upper-cased, so reset counters match their columns whatever their case.
  for (const auto& name : reset_counter_names()) reset.insert(upper(name));
  Rows now(c, "select * from main.CONTATORI order by rowid");
  Rows before(c, std::string("select * from ") + kOld + ".CONTATORI order by rowid");
  // Rows are paired in rowid order, and the loop ends with the shorter table. Extra rows show only
  // in the row-count problem above.
  for (long long row = 1; !now.done() && !before.done(); ++row, now.next(), before.next()) {
    const std::string where =
        row == 1 ? "" : " (" + fill_in(tr("row {1}"), {std::to_string(row)}) + ")";
    for (const std::string& name : before.columns()) {
      const std::string u = upper(name);
      const Variant value = now[name];
      const std::string was = before.text(name);
      if (row == 1 && reset.count(u)) {
        if (copy_or_reset) {
          // A Null passes only when the closing year's value was Null too. A number passes when it
          // is 0 or prints the same as the closing year's.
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
        // For example, a closing-year value of 120 with 5 items carried expects 125.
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
    // Only the first problem is shown in full; for example, four problems give the first followed
    // by "(and 3 more counters)".
    if (problems.size() > 1) {
      const auto more = static_cast<long long>(problems.size() - 1);
      check.detail += ' ';
      check.detail +=
          counted(trn("(and {1} more counter)", "(and {1} more counters)", form_of(more)), more);
    }
  }
  return check;
}

}  // namespace riapri::verify::detail
