#pragma once

#include "accounting/open_items.h"
#include "run/rollover.h"
#include "warehouse/opening_stock.h"
#include "warehouse/stock_recompute.h"

namespace riapri::session {

// The exit statuses of the command line; a stop by a signal ends with
// 128 + its number (exit_status below).
inline constexpr int kExitDone = 0;     // all done
inline constexpr int kExitErrors = 1;   // done, but some step reported an error
inline constexpr int kExitStopped = 2;  // refused or stopped before the work was done
inline constexpr int kExitUsage = 64;   // wrong usage

// The exit status of a run that ended with `outcome`: done, done with errors,
// or stopped (not confirmed, refused, no company, no safety copy, a general
// error); for Interrupted 128 + `signal` (130 for SIGINT, 143 for SIGTERM).
int exit_status(run::Outcome outcome, int signal = 0);

// The exit status of a carry-over from its result: 0 done, 1 done but a step
// reported an error, 2 refused or stopped. A stock recomputation that found
// no article, or an opening stock whose recomputation did (the window was
// closed), stopped; open items with some item not carried, done with errors.
int exit_status(const warehouse::StockResult& result);
int exit_status(const warehouse::OpeningStockResult& result);
int exit_status(const accounting::OpenItemsResult& result);

}  // namespace riapri::session
