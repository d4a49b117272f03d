#pragma once

#include <optional>
#include <string>

#include "run/plan.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// What the window tells of a run before it asks to go ahead: the plan of the
// installation the form names (companies, the safety copy's folder and size,
// the free space, archives in use, companies that will be skipped and why),
// and why the run would stop.
struct RunPreview {
  std::optional<run::Plan> plan;  // none when it could not be made
  std::string details;            // the plan as text, for the question's details
  std::string stop;               // why the run would stop, "" when it could go ahead
};

// Settles the installation from the form's choices and plans the run on
// it, changing nothing. A plan that cannot be made says why in `details`
// and stops nothing: the run then meets the failure itself and reports it.
RunPreview preview_run(Form& form);

// A failure's cause in plain words, from its error number: "disk full",
// "in use" (by `holder` when known); "" for any other number.
std::string cause_in_words(long error, const std::string& holder = "");

// The box that ends a run: what happened, and the steps it offers.
struct RunEnd {
  std::string text;
  Icon icon = Icon::Information;
  std::vector<NextStep> steps;
};

// The end of a run that went through, in a few lines: which companies were
// reopened, each one not reopened with its own reason (passed over, or its
// copy or its initialisation failed, and the failure's description, with
// its cause in plain words where the error number tells it), where the
// safety copy, the log and the report are (Windows paths), and what to do
// next: the carry-overs and Verifica after companies were reopened;
// after a failure, the way out (free space and run again, or Ripristina...
// to put the safety copy back), with Ripristina... among the steps.
RunEnd run_end(const run::Rollover& rollover);
std::string run_summary(const run::Rollover& rollover);

// What the box of a run the failed safety copy stopped adds in the window:
// the cause in plain words and to run again once it is removed.
std::string safety_copy_failure_text(const run::Rollover& rollover);

// The Click of cmd as the window runs it: the plan shown in the question's
// details (a plan that would stop refuses Sì, with its reason), the run
// (passing `gate` on), and after a run that went through the summary box,
// whose step the user chose is left in form.next_step. After a run that
// left a company not reopened, or that the safety copy stopped, cmd is
// enabled again (by the date gate) so that the run can be made again.
run::Rollover execute_from_window(Form& form, Shell& shell, const run::Gate& gate = {});

}  // namespace riapri::window
