#pragma once

#include <ostream>

#include "accounting/open_items_refresh.h"
#include "warehouse/opening_stock_refresh.h"

namespace riapri::cli {

// Prints what a refresh of the carried figures of `company` did (or, with
// `dry_run`, would do), and returns the exit status of the subcommand: 0
// done (or could be done) with no conflict, 1 done with conflicts or items
// not written, 2 nothing done.
int report_open_items_refresh(const accounting::OpenItemsRefreshResult& result, int company,
                              bool dry_run, std::ostream& out, std::ostream& err);
int report_opening_stock_refresh(const warehouse::OpeningStockRefreshResult& result, int company,
                                 bool dry_run, std::ostream& out, std::ostream& err);

}  // namespace riapri::cli
