#pragma once

#include <ostream>
#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::cli {

// `riapri run --dry-run` on a loaded form whose installation is settled:
// prints the plan of the run to `out`, the last line saying whether the run
// could go ahead or why it would stop. `date_gate` is "" or why today's date
// keeps the run from starting. Returns 0 when it could go ahead, 2 when not.
int dry_run(window::Form& form, window::Shell& shell, const std::string& date_gate,
            std::ostream& out);

}  // namespace riapri::cli
