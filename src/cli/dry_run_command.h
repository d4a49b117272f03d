#pragma once

#include <ostream>
#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::cli {

// `riapri run --dry-run` on a loaded form whose installation is settled:
// prints the plan of the run to `out`, the last line saying whether the run
// could go ahead, would end with errors (the companies it would pass over)
// or why it would stop. `date_gate` is "" or why today's date keeps the run
// from starting. Returns the status the run would end with: 0 when it
// could go ahead, 1 when it would end with errors, 2 when it would stop.
// Text read from the archives is shown escaped.
int dry_run(window::Form& form, window::Shell& shell, const std::string& date_gate,
            std::ostream& out);

}  // namespace riapri::cli
