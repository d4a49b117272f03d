/*
 * Turns the outcome of the rollover and of each carry-over into the process exit status, using the
 * constants of exit_status.h; each switch lets the outcomes it does not return from fall through
 * to the status after it.
 */
#include "session/exit_status.h"

namespace riapri::session {

int exit_status(run::Outcome outcome, int signal) {
  using run::Outcome;
  switch (outcome) {
    case Outcome::Interrupted:
      // The signal number is added as given: SIGINT (2) gives 130; with the default signal 0 the
      // status is 128.
      return 128 + signal;
    case Outcome::Done:
      return kExitDone;
    case Outcome::DoneWithErrors:
      return kExitErrors;
    case Outcome::NotConfirmed:
    case Outcome::GeneralError:
    case Outcome::Stopped:
    case Outcome::Refused:
      break;
  }
  return kExitStopped;
}

int exit_status(const warehouse::StockResult& result) {
  switch (result.outcome) {
    case warehouse::StockOutcome::Done:
      return kExitDone;
    case warehouse::StockOutcome::NoArticle:  // the window was closed
      return kExitStopped;
    case warehouse::StockOutcome::Failed:
      break;
  }
  return kExitErrors;
}

int exit_status(const warehouse::OpeningStockResult& result) {
  using warehouse::OpeningStockOutcome;
  switch (result.outcome) {
    case OpeningStockOutcome::Done:
      // The new archive had no article to recompute: the window was closed.
      return result.stock.outcome == warehouse::StockOutcome::Done ? kExitDone : kExitStopped;
    case OpeningStockOutcome::NoArticle:
    case OpeningStockOutcome::AlreadyOpened:
    case OpeningStockOutcome::NotSetUp:
      return kExitStopped;
    case OpeningStockOutcome::Failed:
      break;
  }
  return kExitErrors;
}

int exit_status(const accounting::OpenItemsResult& result) {
  using accounting::OpenItemsOutcome;
  switch (result.outcome) {
    case OpenItemsOutcome::Done:
      // Done with some item left uncarried reports errors: not_carried 3 gives 1.
      return result.not_carried == 0 ? kExitDone : kExitErrors;
    case OpenItemsOutcome::Refused:
    case OpenItemsOutcome::NotSetUp:
      return kExitStopped;
    case OpenItemsOutcome::Failed:
      break;
  }
  return kExitErrors;
}

}  // namespace riapri::session
