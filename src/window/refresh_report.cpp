/*
 * Turns the result of a refresh of carried open items or of opening stock into text. The report_
 * functions print a heading, one counted section per kind of change and the before/after totals to
 * out, send problems to err, and return a session exit status. The _summary functions fold the
 * same counts into a single line. Every switch on the outcome returns early for each outcome
 * except Done, so the refresh figures are read only when the refresh was done. section prints each
 * list as a counted heading followed by indented lines from item_line, stock_line or a lambda.
 */
#include "window/refresh_report.h"

#include <string>

#include "platform/os/translation.h"
#include "session/exit_status.h"

namespace riapri::window {

namespace {

using platform::os::amount_text;
using platform::os::count_text;

std::string item_line(const accounting::CarriedItem& item) {
  std::string line =
      item.number ? fill_in(tr("movement {1}"), {std::to_string(item.number)}) : tr("new movement");
  // Appended piece by piece: g++ 12 -O3 reports false overlaps (-Wrestrict)
  // in literal + string.
  line += ": ";
  line += fill_in(tr("{1} {2} of {3}, total {4}"),
                  {item.account, item.document, item.date, amount_text(item.total)});
  // A zero origin leaves out the reference to the closing-year item.
  if (item.origin) {
    line += ' ';
    line += fill_in(tr("(closing-year item {1})"), {std::to_string(item.origin)});
  }
  return line;
}

// The quantity is formatted through amount_text; article and deposit are inserted as they are.
std::string stock_line(const warehouse::OpeningLine& line) {
  std::string text = fill_in(tr("article {1} deposit {2}: quantity {3}"),
                             {line.article, line.deposit, amount_text(line.quantity)});
  // The movement number is shown only when it is not zero.
  if (line.number) {
    text += ' ';
    text += fill_in(tr("(movement {1})"), {std::to_string(line.number)});
  }
  return text;
}

// A heading with its count, then one indented line per element.
template <typename List, typename Line>
void section(std::ostream& out, const std::string& heading, const List& list, Line&& line) {
  // The heading is a translated pattern whose {1} receives the count. The callers choose its
  // singular or plural form with trn on the same list's size, so the number and the wording agree.
  out << fill_in(heading, {count_text(static_cast<long long>(list.size()))}) << std::endl;
  // Each element's line is indented two spaces under its heading. std::endl flushes the stream
  // after every line.
  for (const auto& x : list) out << "  " << line(x) << std::endl;
}

}  // namespace

// NotCarried, Refused and Failed each write a single line to err and return kExitStopped without
// printing anything to out.
int report_open_items_refresh(const accounting::OpenItemsRefreshResult& result, int company,
                              bool dry_run, std::ostream& out, std::ostream& err) {
  using accounting::RefreshOutcome;
  const std::string who = "riapri open-items: ";
  const std::string company_text = std::to_string(company);
  switch (result.outcome) {
    case RefreshOutcome::NotCarried:
      err << who
          << fill_in(tr("company {1}: no open items were carried into the new year: nothing to "
                        "refresh (carry them first, without --refresh)"),
                     {company_text})
          << std::endl;
      return session::kExitStopped;
    case RefreshOutcome::Refused:
      err << who
          << fill_in(tr("company {1}: refresh refused, nothing was changed: {2}"),
                     {company_text, result.reason})
          << std::endl;
      return session::kExitStopped;
    case RefreshOutcome::Failed:
      err << who
          << fill_in(tr("company {1}: stopped by an error, nothing was changed"), {company_text})
          << std::endl;
      return session::kExitStopped;
    case RefreshOutcome::Done:
      break;
  }
  const accounting::OpenItemsRefresh& r = result.refresh;
  // A dry run gets its own heading that says nothing was written; the sections below are the same
  // in both cases.
  out << (dry_run ? fill_in(tr("Company {1}: what a refresh of the carried open items would do "
                               "(nothing written):"),
                            {company_text})
                  : fill_in(tr("Company {1}: refresh of the carried open items:"), {company_text}))
      << std::endl;
  // The sections always appear in this order: removed, changed, added, conflicts, even when a list
  // is empty and its count is zero.
  section(out,
          trn("{1} item removed (no longer open in the closing year, or carried twice)",
              "{1} items removed (no longer open in the closing year, or carried twice)",
              r.removed.size()),
          r.removed, item_line);
  section(out,
          trn("{1} item changed in the closing year, written anew",
              "{1} items changed in the closing year, written anew", r.changed.size()),
          r.changed, item_line);
  section(out, trn("{1} item added", "{1} items added", r.added.size()), r.added, item_line);
  // A conflict line is the carried item, then the reason, then the value the closing year has.
  section(out,
          trn("{1} conflict, left as the new year has it",
              "{1} conflicts, left as the new year has them", r.conflicts.size()),
          r.conflicts, [](const accounting::ItemConflict& c) {
            return item_line(c.carried) + "; " + c.why + "; " +
                   fill_in(tr("closing year: {1}"), {c.closing});
          });
  out << fill_in(tr("{1} unchanged"), {count_text(r.unchanged)}) << std::endl;
  out << fill_in(tr("Carried items before: {1} (total {2}); after: {3} (total {4})"),
                 {count_text(r.items_before), amount_text(r.total_before),
                  count_text(r.items_after), amount_text(r.total_after)})
      << std::endl;
  // Only a real run says there is nothing to change; a dry run with no changes shows only its zero
  // counts.
  if (!dry_run && !r.changes())
    out << tr("Nothing to change: the carried items are in line.") << std::endl;
  // Items not written are checked before conflicts. Any unwritten item therefore gives kExitErrors
  // even with no conflicts, and its message goes to err after the full report on out.
  if (result.not_written > 0) {
    err << who
        << fill_in(tr("company {1}: {2} items could not be written (see the errors shown)"),
                   {company_text, count_text(result.not_written)})
        << std::endl;
    return session::kExitErrors;
  }
  // Example: no conflicts and nothing unwritten gives kExitDone; two conflicts give kExitErrors,
  // even on a dry run.
  return r.conflicts.empty() ? session::kExitDone : session::kExitErrors;
}

// The opening-stock result has no Refused outcome and no unwritten count, so after Done the exit
// status depends only on the conflicts.
int report_opening_stock_refresh(const warehouse::OpeningStockRefreshResult& result, int company,
                                 bool dry_run, std::ostream& out, std::ostream& err) {
  using warehouse::OpeningRefreshOutcome;
  const std::string who = "riapri opening-stock: ";
  const std::string company_text = std::to_string(company);
  switch (result.outcome) {
    case OpeningRefreshOutcome::NotCarried:
      err << who
          << fill_in(tr("company {1}: the new year holds no opening movement: nothing to refresh "
                        "(carry the opening stock first, without --refresh)"),
                     {company_text})
          << std::endl;
      return session::kExitStopped;
    case OpeningRefreshOutcome::Failed:
      err << who
          << fill_in(tr("company {1}: stopped by an error, nothing was changed"), {company_text})
          << std::endl;
      return session::kExitStopped;
    case OpeningRefreshOutcome::Done:
      break;
  }
  const warehouse::OpeningStockRefresh& r = result.refresh;
  out << (dry_run ? fill_in(tr("Company {1}: what a refresh of the opening stock would do "
                               "(nothing written):"),
                            {company_text})
                  : fill_in(tr("Company {1}: refresh of the opening stock:"), {company_text}))
      << std::endl;
  section(out,
          trn("{1} opening movement removed", "{1} opening movements removed", r.removed.size()),
          r.removed, stock_line);
  // An updated line also shows the quantity the movement had before, taken from l.before.
  section(out,
          trn("{1} opening movement updated", "{1} opening movements updated", r.changed.size()),
          r.changed, [](const warehouse::OpeningLine& l) {
            return stock_line(l) + " " + fill_in(tr("(was {1})"), {amount_text(l.before)});
          });
  section(out, trn("{1} opening movement added", "{1} opening movements added", r.added.size()),
          r.added, stock_line);
  section(out,
          trn("{1} conflict, left as the new year has it",
              "{1} conflicts, left as the new year has them", r.conflicts.size()),
          r.conflicts, [](const warehouse::OpeningConflict& c) {
            // A conflict line ends with the closing year's current stock, so the user can compare
            // it with the opening quantity the new year keeps.
            return stock_line(c.line) + "; " + c.why + "; " +
                   fill_in(tr("closing-year stock now {1}"), {amount_text(c.closing)});
          });
  out << fill_in(tr("{1} unchanged"), {count_text(r.unchanged)}) << std::endl;
  out << fill_in(tr("Opening movements before: {1} (quantity {2}); after: {3} (quantity {4})"),
                 {count_text(r.movements_before), amount_text(r.quantity_before),
                  count_text(r.movements_after), amount_text(r.quantity_after)})
      << std::endl;
  // As with open items, the "nothing to change" line appears only on a real run.
  if (!dry_run && !r.changes()) {
    out << tr("Nothing to change: the opening movements are in line.") << std::endl;
  }
  return r.conflicts.empty() ? session::kExitDone : session::kExitErrors;
}

// The counts are in the same order as the sections of report_open_items_refresh. Sizes are cast to
// long long for count_text.
std::string open_items_refresh_summary(const accounting::OpenItemsRefreshResult& result) {
  using accounting::RefreshOutcome;
  switch (result.outcome) {
    case RefreshOutcome::NotCarried:
      return tr("open items: not carried, nothing to refresh");
    case RefreshOutcome::Refused:
      return fill_in(tr("open items: refresh refused, nothing changed: {1}"), {result.reason});
    case RefreshOutcome::Failed:
      return tr("open items: stopped by an error, nothing changed");
    case RefreshOutcome::Done:
      break;
  }
  const accounting::OpenItemsRefresh& r = result.refresh;
  std::string line = fill_in(
      tr("open items: {1} removed, {2} written anew, {3} added, {4} conflicts, {5} unchanged; "
         "before {6} (total {7}), after {8} (total {9})"),
      {count_text(static_cast<long long>(r.removed.size())),
       count_text(static_cast<long long>(r.changed.size())),
       count_text(static_cast<long long>(r.added.size())),
       count_text(static_cast<long long>(r.conflicts.size())), count_text(r.unchanged),
       count_text(r.items_before), amount_text(r.total_before), count_text(r.items_after),
       amount_text(r.total_after)});
  // The unwritten count is added only when it is positive, so a fully written refresh ends with
  // the totals.
  if (result.not_written > 0)
    line += "; " + fill_in(tr("{1} not written"), {count_text(result.not_written)});
  return line;
}

// This summary has no unwritten part, because the opening-stock result carries no such count.
std::string opening_stock_refresh_summary(const warehouse::OpeningStockRefreshResult& result) {
  using warehouse::OpeningRefreshOutcome;
  switch (result.outcome) {
    case OpeningRefreshOutcome::NotCarried:
      return tr("opening stock: not carried, nothing to refresh");
    case OpeningRefreshOutcome::Failed:
      return tr("opening stock: stopped by an error, nothing changed");
    case OpeningRefreshOutcome::Done:
      break;
  }
  const warehouse::OpeningStockRefresh& r = result.refresh;
  return fill_in(
      tr("opening stock: {1} removed, {2} updated, {3} added, {4} conflicts, {5} unchanged; "
         "before {6} movements (quantity {7}), after {8} (quantity {9})"),
      {count_text(static_cast<long long>(r.removed.size())),
       count_text(static_cast<long long>(r.changed.size())),
       count_text(static_cast<long long>(r.added.size())),
       count_text(static_cast<long long>(r.conflicts.size())), count_text(r.unchanged),
       count_text(r.movements_before), amount_text(r.quantity_before),
       count_text(r.movements_after), amount_text(r.quantity_after)});
}

}  // namespace riapri::window
