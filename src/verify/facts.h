#pragma once

#include <set>
#include <string>

#include "verify/query.h"

namespace riapri::verify::detail {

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

bool has_old(const Facts& f, const std::string& table);
bool has_new(const Facts& f, const std::string& table);

// The facts of the two archives on `c` (the new year's as main, the closing
// year's attached as kOld), the carry-over marks read for `new_year`.
Facts gather(db::Connection& c, int new_year);

// The opening movement type as an SQL literal (a constant of ours).
std::string opening_type();

}  // namespace riapri::verify::detail
