/*
 * Turns the results of the three carry-over operations, each run through the window's adapter,
 * into the program's exit statuses. A clean finish gives kExitDone, a failure or an incomplete
 * finish gives kExitErrors, and a refusal or an early end gives kExitStopped. Only open_items
 * writes anything itself: the reason for a refusal, on `err`.
 */
#include "cli/carry_over_commands.h"

#include <cstdio>
#include <string>

#include "cli/program.h"
#include "platform/os/translation.h"
#include "window/carry_over_adapter.h"

namespace riapri::cli {

int stock_recompute(window::Form& form, window::Shell& shell, int company,
                    std::optional<int> year) {
  using warehouse::StockOutcome;
  // Without --year the archive is that of the new year taken from the form's environment.
  const warehouse::StockResult result =
      window::run_stock_recompute(form, shell, company, year.value_or(form.env().years.next()));
  switch (result.outcome) {
    case StockOutcome::Done:
      return kExitDone;
    case StockOutcome::NoArticle:  // the window was closed
      return kExitStopped;
    case StockOutcome::Failed:
      break;
  }
  // Failed, and any outcome value outside the listed cases, ends here with kExitErrors.
  return kExitErrors;
}

int opening_stock(window::Form& form, window::Shell& shell, int company) {
  using warehouse::OpeningStockOutcome;
  const warehouse::OpeningStockResult result = window::run_opening_stock(form, shell, company);
  switch (result.outcome) {
    case OpeningStockOutcome::Done:
      // The new archive had no article to recompute: the window was closed.
      return result.stock.outcome == warehouse::StockOutcome::Done ? kExitDone : kExitStopped;
    case OpeningStockOutcome::NoArticle:
    case OpeningStockOutcome::AlreadyOpened:
      return kExitStopped;
    case OpeningStockOutcome::Failed:
      break;
  }
  return kExitErrors;
}

int open_items(window::Form& form, window::Shell& shell, int company, bool again,
               std::ostream& err) {
  using accounting::OpenItemsOutcome;
  const accounting::OpenItemsResult result = window::run_open_items(form, shell, company, again);
  switch (result.outcome) {
    case OpenItemsOutcome::Done:
      // A Done that left items behind still counts as errors: not_carried 3 gives kExitErrors.
      return result.not_carried == 0 ? kExitDone : kExitErrors;
    case OpenItemsOutcome::Refused: {
      // The refusal names the earlier carry from result.earlier (its date text, item count and
      // total) and points to --again.
      err << "riapri open-items: "
          << fill_in(tr("the open items of company {1} were already carried into {2} on {3} "
                        "({4} items, total {5}); --again carries them once more"),
                     {std::to_string(company), std::to_string(form.env().years.next()),
                      result.earlier.when, std::to_string(result.earlier.items),
                      platform::os::amount_text(result.earlier.total)})
          << std::endl;
      return kExitStopped;
    }
    case OpenItemsOutcome::Failed:
      break;
  }
  return kExitErrors;
}

}  // namespace riapri::cli
