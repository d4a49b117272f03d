#pragma once

#include <string>

#include "layout/years.h"
#include "platform/os/clock.h"

namespace riapri::session {

// Whether today's date lets the rollover start: only within the new year,
// 01/01 and 31/12 included. Outside it, which way today lies and so what
// the person can do.
struct DateGate {
  enum class Today { Within, Before, After };
  Today today = Today::Within;
  std::string date;      // today, dd/mm/yyyy
  int new_year = 0;      // the new year of the years in use
  int current_year = 0;  // today's year
  bool open() const { return today == Today::Within; }

  // "" when open. Before the new year: from which day it can be opened;
  // after it: which --closing-year opens the current year.
  std::string advice() const;
};

// The gate of `years` on the date of `today` (time of day ignored).
DateGate date_gate(const platform::os::LocalDateTime& today, const layout::Years& years);

}  // namespace riapri::session
