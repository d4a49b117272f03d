#pragma once

// The checks of one company's new-year archive against its closing year,
// one file each, all run on one connection with the closing-year archive
// attached as kOld.

#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "verify/facts.h"
#include "verify/query.h"
#include "verify/verification.h"

namespace riapri::verify::detail {

Check integrity(db::Connection& c);

// What differs in the schema: every table, column, index and trigger of the
// new-year archive must be the closing year's (the same statement), but
// for riapri's own carry-over tables, which the new year may add.
std::vector<std::string> schema_problems(db::Connection& c);
Check schema(db::Connection& c);

// The kept tables' comparisons, taken one at a time by each connection that
// works on them, largest first so that the connections end close together.
struct KeptTables {
  std::vector<std::string> tables;    // in name order
  std::vector<std::size_t> by_size;   // indexes into `tables`, largest first
  std::vector<std::string> problems;  // per table, "" when it is as before
};

// The kept tables of the closing year: every table but `not_kept`.
KeptTables kept_tables_of(db::Connection& c, const Facts& f, const std::set<std::string>& not_kept);
// Compares the tables of `work` not yet taken; `next` counts those taken.
void compare_kept_tables(db::Connection& c, const Facts& f, KeptTables& work,
                         std::atomic<std::size_t>& next);
Check kept_tables(const KeptTables& work);
// The tables the kept tables' check leaves to the others, upper case.
std::vector<std::string> not_kept_tables(const std::vector<std::string>& document_tables);

Check emptied_tables_check(db::Connection& c, const Facts& f,
                           const std::vector<std::string>& document_tables, int closing_year);

// What differs in CONTATORI, row by row in their order. The first row's
// reset counters must be 0 (the warehouse one may count the opening
// movements) and its accounting counter the closing year's advanced by the
// items carried; with `copy_or_reset`, instead, each of its reset counters
// either the closing year's or 0 and every other value the closing year's.
// Every other row and value as in the closing year; a Null counter where a
// number belongs differs.
std::vector<std::string> counter_problems(db::Connection& c, const Facts& f, bool copy_or_reset);
Check counters(db::Connection& c, const Facts& f);

Check stock(db::Connection& c, const Facts& f);

Check open_items(db::Connection& c, const Facts& f);

// Runs one check; a failure of the engine fails the check with its reason.
template <typename Run>
Check guarded(const char* name, Run&& run) {
  try {
    return run();
  } catch (const platform::Error& e) {
    return Check{name, false, fill_in(tr("cannot be checked: {1}"), {e.description()})};
  }
}

}  // namespace riapri::verify::detail
