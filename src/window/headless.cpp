/*
 * Drives the window model without a view. The constructor wires the form's event lines to the
 * shell, loads the form and shows the session's choice. Each method then hands the same form and
 * shell to the window's adapters.
 */
#include "window/headless.h"

#include "window/carry_over_adapter.h"
#include "window/form_observer.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::window {

void show_events(Form& form, Shell& shell) {
  Shell* s = &shell;
  // The lambdas hold a pointer to shell, so the shell must outlive the form's event log.
  form.events().on_appended = [s](const std::string& line) { s->event_recorded(line); };
  form.events().on_log_failure = [s](const std::string& message) { s->log_failed(message); };
}

Headless::Headless(const session::Session& session, Shell& shell)
    : form_(session.environment()), shell_(shell) {
  // Wired before load_form and show_choice, so every event recorded from then on reaches the
  // shell.
  show_events(form_, shell);
  load_form(form_);
  show_choice(form_, session.choice());
}

operation::Installation Headless::settle() {
  settle_installation(form_);
  // settle_installation writes PercorsoBase and PercorsoMdw on the form; the later carry-over
  // calls work on those.
  return {form_.PercorsoBase, form_.PercorsoMdw};
}

run::Rollover Headless::rollover(const run::Gate& gate) {
  return run_rollover(form_, shell_, gate);
}

run::Plan Headless::plan() {
  FormObserver<> observer(form_, shell_);
  return run::plan_rollover(form_.context(), observer);
}

warehouse::StockResult Headless::stock_recompute(int company, int year) {
  return run_stock_recompute(form_, shell_, company, year);
}

warehouse::OpeningStockResult Headless::opening_stock(int company) {
  return run_opening_stock(form_, shell_, company);
}

accounting::OpenItemsResult Headless::open_items(int company, bool again) {
  return run_open_items(form_, shell_, company, again);
}

accounting::OpenItemsRefreshResult Headless::open_items_refresh(int company, bool dry_run) {
  return run_open_items_refresh(form_, shell_, company, dry_run);
}

warehouse::OpeningStockRefreshResult Headless::opening_stock_refresh(int company, bool dry_run) {
  return run_opening_stock_refresh(form_, shell_, company, dry_run);
}

}  // namespace riapri::window
