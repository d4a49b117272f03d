#pragma once

#include <string>

#include "accounting/open_items.h"
#include "accounting/open_items_refresh.h"
#include "run/plan.h"
#include "run/rollover.h"
#include "session/session.h"
#include "warehouse/opening_stock.h"
#include "warehouse/opening_stock_refresh.h"
#include "warehouse/stock_recompute.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// Sends the form's event lines, as they are recorded, and a log file that
// cannot be written to `shell` (Shell::event_recorded, Shell::log_failed).
void show_events(Form& form, Shell& shell);

// The window model without a view, for the command line: the load step and
// the options' choices, then the same adapters as the window, every event
// line and box going through the shell (Shell::event_recorded, message_box).
// So the command line shows what the window would, without building or
// reading the window's controls itself.
class Headless {
 public:
  // Runs the load step on `session`'s environment and shows its choice.
  Headless(const session::Session& session, Shell& shell);
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // The installation the window would work on, settled by the rules of the
  // run (throws platform::Error as run::settle_installation does) and shown
  // on the model, so that the carry-overs work on it.
  operation::Installation settle();

  // The plan of the rollover on the installation settle() gave, its
  // progress shown as the window shows it.
  run::Plan plan();

  // The rollover as the window runs it, `gate` called once the installation
  // is settled.
  run::Rollover rollover(const run::Gate& gate);

  // The carry-over operations as the window shows them (window/carry_over_adapter.h),
  // on the installation settle() gave.
  warehouse::StockResult stock_recompute(int company, int year);
  warehouse::OpeningStockResult opening_stock(int company);
  accounting::OpenItemsResult open_items(int company, bool again);
  accounting::OpenItemsRefreshResult open_items_refresh(int company, bool dry_run);
  warehouse::OpeningStockRefreshResult opening_stock_refresh(int company, bool dry_run);

 private:
  Form form_;
  Shell& shell_;
};

}  // namespace riapri::window
