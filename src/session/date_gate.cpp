/*
 * Decides from the calendar year alone whether the rollover may start today, and words what to do
 * when it may not; month and day never enter the comparison.
 */
#include "session/date_gate.h"

#include "platform/db/text.h"
#include "platform/os/translation.h"

namespace riapri::session {

DateGate date_gate(const platform::os::LocalDateTime& today, const layout::Years& years) {
  DateGate gate;
  gate.date = platform::db::format_dd_mm_yyyy(platform::db::date_time_of(today));
  gate.new_year = years.next();
  gate.current_year = today.year;
  // With a new year of 2026, a date in 2025 is Before, one in 2027 After, and any 2026 date keeps
  // the default Within.
  if (today.year < years.next()) {
    gate.today = DateGate::Today::Before;
  } else if (today.year > years.next()) {
    gate.today = DateGate::Today::After;
  }
  return gate;
}

std::string DateGate::advice() const {
  const std::string year = std::to_string(new_year);
  switch (today) {
    case Today::Within:
      return {};
    case Today::Before:
      return fill_in(tr("today ({1}) lies outside the new year {2}: the rollover runs only within "
                        "that year; {2} can be opened from 01/01/{2}"),
                     {date, year});
    case Today::After:
      break;
  }
  // Today in 2027 gives --closing-year 2026, whose following year is today's.
  return fill_in(tr("today ({1}) lies outside the new year {2}: the rollover runs only within that "
                    "year; to open {3} use --closing-year {4}"),
                 {date, year, std::to_string(current_year), std::to_string(current_year - 1)});
}

}  // namespace riapri::session
