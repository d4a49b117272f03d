#include "session/date_gate.h"

#include "platform/db/text.h"

namespace riapri::session {

DateGate date_gate(const platform::os::LocalDateTime& today, const layout::Years& years) {
  DateGate gate;
  gate.date = platform::db::format_dd_mm_yyyy(platform::db::date_time_of(today));
  gate.new_year = years.next();
  gate.current_year = today.year;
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
      return "today (" + date + ") lies outside the new year " + year +
             ": the rollover runs only within that year; " + year + " can be opened from 01/01/" +
             year;
    case Today::After:
      break;
  }
  return "today (" + date + ") lies outside the new year " + year +
         ": the rollover runs only within that year; to open " + std::to_string(current_year) +
         " use --closing-year " + std::to_string(current_year - 1);
}

}  // namespace riapri::session
