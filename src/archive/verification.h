#pragma once

#include <string>
#include <vector>

#include "layout/years.h"
#include "operation/context.h"
#include "platform/os/clock.h"

namespace riapri::archive {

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
  std::string error;  // why the checks could not run; "" when they ran
  bool holds() const;
};

struct Verification {
  std::vector<CompanyCheck> companies;
  // 0 when every check of every company holds, 1 when one fails, 2 when
  // there was nothing to check or a company could not be checked.
  int status() const;
};

// The companies 1..10 that have both a closing-year and a new-year archive.
std::vector<int> companies_with_both_archives(const operation::Context& context);

// Checks each company's new-year archive against its closing-year archive, both
// opened read-only (not a byte of either changes):
// - integrity: the engine's integrity check of the new-year archive;
// - kept tables: every table the initialisation keeps holds the closing
//   year's rows unchanged (ANAG_ART but its stock columns; MOV_CONT and the
//   carry-over marks may have rows added);
// - emptied tables: the tables the initialisation empties are empty, but for
//   opening stock movements in MOV_MAG; the schedule keeps only the entries
//   due from 31 December of the closing year, unchanged;
// - counters: each reset counter is 0 (the warehouse one may count the
//   opening movements), the others as in the closing year, the accounting
//   one advanced by the items carried;
// - stock: after opening stock, the opening quantity of each article and
//   carried deposit is its closing stock and each stock field the sum of the
//   archive's movements; before, the stock is the closing year's (or was
//   recomputed from this year's movements);
// - open items: once carried, the rows added to MOV_CONT are as many, open,
//   and of the same total as the closing year's open items.
// A failure to open either archive fills that company's `error`.
Verification verify_companies(const operation::Context& context, const std::vector<int>& companies);

// The report: a header with the date and time and the years, one block per
// company with one line per check ("ok" or what differs), and a last line
// with the result. Lines end with "\n".
std::string verification_report(const Verification& verification, const layout::Years& years,
                                const platform::os::LocalDateTime& at);

}  // namespace riapri::archive
