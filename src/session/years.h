#pragma once

#include <optional>

#include "layout/years.h"
#include "platform/os/clock.h"

namespace riapri::session {

// The years a program works on: the closing year `given` on the command line,
// else the one the settings name, else the year before `today`'s; the new
// year follows it. So in any calendar year Y, without options, riapri opens Y.
layout::Years years_in_use(std::optional<int> given, std::optional<int> from_settings,
                           const platform::os::LocalDateTime& today);

}  // namespace riapri::session
