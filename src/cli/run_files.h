#pragma once

#include <ostream>

#include "platform/fs/path_map.h"
#include "run/rollover.h"

namespace riapri::cli {

// After a run: the report, then where the safety copy, the log and the report
// went, each as the Windows path and the host path it stands for. Prints
// nothing for a run that made none of them.
void print_run_files(const platform::fs::PathMap& paths, const run::RunFiles& files,
                     std::ostream& out);

}  // namespace riapri::cli
