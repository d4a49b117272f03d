#include "cli/carry_over_commands.h"

#include <cstdio>
#include <string>

#include "cli/program.h"
#include "window/carry_over_adapter.h"

namespace riapri::cli {

int stock_recompute(window::Form& form, window::Shell& shell, int company,
                    std::optional<int> year) {
  using warehouse::StockOutcome;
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
      return result.not_carried == 0 ? kExitDone : kExitErrors;
    case OpenItemsOutcome::Refused: {
      char total[64];
      std::snprintf(total, sizeof total, "%.2f", result.earlier.total);
      err << "riapri open-items: the open items of company " << company
          << " were already carried into " << form.env().years.next() << " on "
          << result.earlier.when << " (" << result.earlier.items << " items, total " << total
          << "); --again carries them once more" << std::endl;
      return kExitStopped;
    }
    case OpenItemsOutcome::Failed:
      break;
  }
  return kExitErrors;
}

}  // namespace riapri::cli
