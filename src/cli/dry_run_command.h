#pragma once

#include <ostream>
#include <string>

#include "run/plan.h"
#include "session/session.h"

namespace riapri::cli {

// `riapri run --dry-run`: prints `plan`, the plan of the run on `session`'s
// installation, to `out`, the last line saying whether the run could go
// ahead or why it would stop. `date_gate` is "" or why today's date keeps
// the run from starting. Returns 0 when it could go ahead, 2 when not.
int dry_run(const session::Session& session, const run::Plan& plan, const std::string& date_gate,
            std::ostream& out);

}  // namespace riapri::cli
