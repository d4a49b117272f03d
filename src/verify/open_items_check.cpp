/*
 * Checks the carry-over of open accounting items into the new year. open_items counts and sums the
 * closing year's open MOV_CONT rows, then reads the new archive's rows past the closing year's
 * last row as the carried ones. Both sides are turned into grouped multisets by item_multiset and
 * compared in each direction with SQL except. When the multisets agree, it checks that the carried
 * rows are still open. Separately, it checks that the carry mark table's count and total match the
 * carried rows within kTolerance. All problems are joined into one failing Check; with no problem,
 * the detail gives the carried count and total.
 */
#include "verify/checks.h"

#include <cmath>

#include "accounting/carry_mark.h"
#include "accounting/open_items.h"

namespace riapri::verify::detail {

using platform::os::amount_text;

namespace {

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
    // round(x, 6) makes an integer and an equal real fall into one group. Casting text to blob
    // compares it byte for byte, whatever the column's collation.
    values += "case when typeof(" + x + ") in ('integer', 'real') then round(" + x +
              ", 6) else cast(" + x + " as blob) end";
    // Grouping is by column position, 1 to n, so the select list and the group by stay in step
    // however many columns there are.
    group += std::to_string(i + 1);
    ++i;
  }
  // count(*) is part of each row, so duplicates must match in number. For example, an item open
  // twice but carried once gives the rows (A, 2) and (A, 1), and each except then keeps one row.
  return "select " + values + ", count(*) from " + from + " group by " + group;
}

}  // namespace

Check open_items(db::Connection& c, const Facts& f) {
  Check check{tr_noop("open items"), true, ""};
  // With MOV_CONT missing from either archive there is nothing to compare, and the check passes
  // with a note.
  if (!has_old(f, "MOV_CONT") || !has_new(f, "MOV_CONT")) {
    check.detail = tr("no accounting movements");
    return check;
  }
  const std::string open_condition = accounting::kOpenItemCondition;
  Rows open(c, std::string("select count(*) as n, total(Totale_Mov_Cont) as t from ") + kOld +
                   ".MOV_CONT where " + open_condition);
  // total() yields 0.0 on no rows, and number() maps Null to 0, so an empty closing year reads as
  // 0 items and total 0.
  const auto open_count = static_cast<long long>(open.number("n"));
  const double open_total = open.number("t");
  // With nothing carried and no mark, the check passes and only reports how many items stayed
  // open.
  if (f.carried_items == 0 && !f.open_items_marked) {
    check.detail =
        counted(trn("not carried ({1} open item in the closing year)",
                    "not carried ({1} open items in the closing year)", form_of(open_count)),
                open_count);
    return check;
  }
  // total() of the open condition adds 1 for each row it holds, so still_open counts the carried
  // rows that are still open.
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
  // These count differing groups, not items: the (A, 2) against (A, 1) case counts 1 in each
  // direction.
  const long long not_carried =
      count(c, "select count(*) as v from (" + closing_items + " except " + carried_items + ")");
  const long long not_open =
      count(c, "select count(*) as v from (" + carried_items + " except " + closing_items + ")");
  std::vector<std::string> problems;
  // Any mismatch, in either direction, reports both sides' counts and totals together with both
  // differing counts.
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
  // Without a mark, this point is only reached when items were carried, so the missing mark is
  // itself a problem.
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
  // The problems are joined with "; " in the order they were found, and any one of them fails the
  // check.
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

}  // namespace riapri::verify::detail
