#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "operation/context.h"
#include "window/shell.h"

namespace riapri::cli {

// riapri restore: lists the safety copies beside the data folder with their
// date, the time they were made, size and the company years they hold.
// Returns 0. When a restore is pending it is shown with what settling it
// does, and once confirmed through `shell` completed or undone (the caller
// holds the installation lock); 0 settled, 2 not.
// riapri restore --from NAME [--yes]: checks NAME and the data folder, asks
// for confirmation through `shell`, then puts NAME back as the data folder
// (the former one kept beside it). Returns 0 done, 2 refused or failed.
// Works on `context`'s installation.
int restore(const operation::Context& context, window::Shell& shell,
            const std::optional<std::string>& from, std::ostream& out, std::ostream& err);

}  // namespace riapri::cli
