#pragma once

#include <string>
#include <vector>

#include "layout/years.h"
#include "operation/context.h"
#include "platform/os/clock.h"

namespace riapri::verify {

// One check of one company: holds, or what differs.
struct Check {
  std::string name;
  bool ok = true;
  std::string detail;  // what differs; when it holds, an optional note
};

// The checks of one company's new-year archive against its closing year.
struct CompanyCheck {
  int company = 0;
  std::string name;             // Ragione_Sociale1, "" when unknown
  std::string closing_archive;  // Windows paths
  std::string new_archive;
  std::vector<Check> checks;
  // Why the new year was not opened for this company (a run's report), or
  // which of its archives is missing; "" when it was and both are there.
  std::string not_reopened;
  std::string error;  // why the checks could not run; "" when they ran
  // What the new-year archive shows of riapri's work, when it was read: a
  // run set it up, its opening stock and its open items were carried.
  bool set_up = false;
  bool stock_carried = false;
  bool items_carried = false;
  bool holds() const;
};

struct Verification {
  std::vector<CompanyCheck> companies;
  // 0 when every company was reopened and every check of it holds, 1 when
  // a check fails or a company was not reopened, 2 when there was nothing
  // to check or a company could not be checked.
  int status() const;
};

// The companies 1..10 that have a closing-year or a new-year archive.
std::vector<int> companies_with_an_archive(const operation::Context& context);

// Checks each company's new-year archive against its closing-year archive, both
// opened read-only (not a byte of either changes):
// - integrity: the engine's integrity check of the new-year archive;
// - schema: the new-year archive's tables, columns, indexes and triggers are
//   the closing year's, plus the carry-over marks' table;
// - kept tables: every table the initialisation keeps is there and holds
//   the closing year's rows unchanged (ANAG_ART but its stock columns;
//   MOV_CONT may have the carried open items added);
// - emptied tables: every table the initialisation empties is there and
//   empty, but for opening stock movements in MOV_MAG; the schedule keeps
//   only the entries due from 31 December of the closing year, unchanged;
// - counters: in every CONTATORI row each reset counter is 0 (the
//   warehouse one may count the opening movements), the others as in the
//   closing year, the accounting one advanced by the items carried; a Null
//   counter differs;
// - stock: after opening stock, the opening quantity of each article and
//   carried deposit is its closing stock and each stock field the sum of the
//   archive's movements; before, the stock is the closing year's (or was
//   recomputed from this year's movements);
// - open items: once carried, the rows added to MOV_CONT are the closing
//   year's open items one to one (account, document, date, amount), open,
//   and the carry-over marks record as many items and the same total.
// Rows are matched by their row number, and by their content where the
// numbers moved (a VACUUM renumbers the rows of a table without an integer
// key). A company with one archive missing gets `not_reopened` saying
// which; a failure to open either archive fills its `error`.
Verification verify_companies(const operation::Context& context, const std::vector<int>& companies);

// What company n's new-year archive holds beyond both a plain copy of its
// closing-year archive and what the initialisation makes of that copy,
// found by the comparisons of verify_companies without the carry-overs'
// allowances: a table, column, index or trigger added or changed, a row
// added, changed or removed in a kept table, a row in an emptied table other
// than the closing year's, a counter neither reset nor the closing year's,
// a carry-over mark of the new year. "" when it holds none. `snapshot`
// reads both archives without a lock or a file made beside them. Throws
// platform::Error when either archive cannot be read.
std::string new_year_work(const operation::Context& context, int company, bool snapshot);

// The report: a header with the date and time and the years, one block per
// company with one line per check ("ok" or what differs), or why it was not
// reopened or not checked, and a last line with the result, which counts
// the companies reopened and verified and names every other one. Text read
// from the archives is shown escaped. Lines end with "\n".
std::string verification_report(const Verification& verification, const layout::Years& years,
                                const platform::os::LocalDateTime& at);

}  // namespace riapri::verify
