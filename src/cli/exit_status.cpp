/*
 * Maps a run outcome to the exit status: Interrupted gives 128 plus the signal (130 for signal 2),
 * and the other outcomes that did not finish give kExitStopped.
 */
#include "cli/exit_status.h"

namespace riapri::cli {

int exit_status(run::Outcome outcome, int signal) {
  using run::Outcome;
  switch (outcome) {
    case Outcome::Interrupted:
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

}  // namespace riapri::cli
