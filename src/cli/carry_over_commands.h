#pragma once

#include <optional>
#include <ostream>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::cli {

// The carry-over subcommands, shown through the window's adapter. The form's
// PercorsoBase and PercorsoMdw are already settled by the same rules as the
// run. Each returns the exit status from the operation's result: 0 done, 1
// done but a step reported an error, 2 refused or stopped.

// riapri stock-recompute --company N [--year Y] (Y defaults to the new year)
int stock_recompute(window::Form& form, window::Shell& shell, int company, std::optional<int> year);

// riapri opening-stock --company N
int opening_stock(window::Form& form, window::Shell& shell, int company);

// riapri open-items --company N [--again]: refused with exit 2, the reason
// told on `err`, when the new-year archive already holds carried open items
// and `again` is not set.
int open_items(window::Form& form, window::Shell& shell, int company, bool again,
               std::ostream& err);

}  // namespace riapri::cli
