#pragma once

#include "platform/os/clock.h"
#include "window/form.h"

namespace riapri::window {

// True iff the date of `today` (time of day ignored) lies within the new
// year `years.next()`, 01/01 and 31/12 included.
bool within_new_year(const platform::os::LocalDateTime& today, const layout::Years& years);

// The window's load step: sets the caption, the two year boxes, enables cmd
// only within the new year (the test is made once, here), selects "LOCAL"
// and names the programs folder from the Windows version probe. Traps
// nothing. Reads the environment's clock and version source, which every
// environment has (see operation::Environment).
void load_form(Form& form);

// The window's closing step: closes RsMovimenti, RsArticoli and RsAnagrafica
// in this order, then releases them in the same order. Every failure is
// ignored and each step is tried whatever the previous one did; it never
// refuses the close. The log file stays open.
void unload_form(Form& form);

}  // namespace riapri::window
