#pragma once

#include <set>
#include <string>
#include <vector>

#include "verify/query.h"

namespace riapri::verify::detail {

// The difference of a table's rows between the two archives, rows matched by
// their row number (the new archive began as a byte copy of the old one),
// or by their content where the numbers may have moved.
struct RowDifference {
  long long changed = 0;  // closing-year rows missing or changed
  long long added = 0;    // rows of the new year not in the closing year
  std::string first;      // "row N (Column = value)" of the first difference, or ""
  bool any() const { return changed > 0 || added > 0; }
};

// A restriction on the rows compared, written for a table alias.
using RowFilter = std::string (*)(const std::string& alias, const std::string& value);

// Compares the rows of `table` in both archives, matched by row number, on
// the closing year's columns but `left_out` (upper case). `old_filter` and
// `new_filter` (null for all rows), given `value`, restrict the rows compared
// on each side. One pass over the closing year's rows, each new-year row
// found by its row number, no sorting.
RowDifference compare_rows(db::Connection& c, const std::string& table,
                           const std::set<std::string>& left_out, RowFilter old_filter,
                           RowFilter new_filter, const std::string& value);

// "TABLE: row N (...) differs; X rows changed or missing, Y rows added".
std::string describe(const std::string& table, const RowDifference& d);

// Row filters: the rows up to row number `last`; the schedule's entries due
// from `cut` on, or without a date.
std::string up_to_row(const std::string& alias, const std::string& last);
std::string kept_entry(const std::string& alias, const std::string& cut);

}  // namespace riapri::verify::detail
