/*
 * Picks the closing year from the command line, then the settings, then today's year minus one: a
 * today in year Y gives Y - 1.
 */
#include "session/years.h"

namespace riapri::session {

layout::Years years_in_use(std::optional<int> given, std::optional<int> from_settings,
                           const platform::os::LocalDateTime& today) {
  layout::Years years;
  years.closing = given ? *given : from_settings ? *from_settings : today.year - 1;
  return years;
}

}  // namespace riapri::session
