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

// The end of a run in a few lines: which companies were reopened, each one
// not reopened with its own reason (passed over, or its copy or its
// initialisation failed, and the failure's description), where the safety copy, the log and the
// report are (Windows paths), and that Verifica and Ripristina are on the window.
std::string run_summary(const run::Rollover& rollover);

// The Click of cmd as the window runs it: the plan shown in the question's
// details (a plan that would stop refuses Sì, with its reason), the run
// (passing `gate` on), and after a run that went through the summary box.
run::Rollover execute_from_window(Form& form, Shell& shell, const run::Gate& gate = {});

}  // namespace riapri::window
