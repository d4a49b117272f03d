#pragma once

#include <ostream>
#include <string>

#include "accounting/open_items_refresh.h"
#include "warehouse/opening_stock_refresh.h"

namespace riapri::window {

// Prints what a refresh of the carried figures of `company` did (or, with
// `dry_run`, would do), and returns the exit status of the subcommand: 0
// done (or could be done) with no conflict, 1 done with conflicts or items
// not written, 2 nothing done.
int report_open_items_refresh(const accounting::OpenItemsRefreshResult& result, int company,
                              bool dry_run, std::ostream& out, std::ostream& err);
int report_opening_stock_refresh(const warehouse::OpeningStockRefreshResult& result, int company,
                                 bool dry_run, std::ostream& out, std::ostream& err);

// One line of counts and totals of what a refresh did (or would do), for a
// list or a question; when it could not be done, why.
std::string open_items_refresh_summary(const accounting::OpenItemsRefreshResult& result);
std::string opening_stock_refresh_summary(const warehouse::OpeningStockRefreshResult& result);

}  // namespace riapri::window
