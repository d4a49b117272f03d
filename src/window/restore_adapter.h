#pragma once

#include <string>
#include <vector>

#include "archive/restore.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// The safety copies beside the data folder of the form's settled
// installation, as `riapri restore` lists them.
std::vector<archive::SafetyCopy> safety_copies(const Form& form);

// The time of day `copy` was made, hh:mm:ss: the one its name ends with
// (a folder a restore set aside), else when the folder took its name, which
// a safety copy does once it is complete; "" when it cannot be told.
std::string safety_copy_time(const Form& form, const archive::SafetyCopy& copy);

// The restore a kill left unfinished, by the name it restores; "" when none.
std::string unfinished_restore(const Form& form);

// How a restore from the window ended.
struct RestoreOutcome {
  bool done = false;
  std::string kept;    // Windows path of the former data folder, "" when none was kept
  std::string reason;  // why nothing was done ("" when done, or when not confirmed)
};

// Puts the safety copy `name` back as the data folder: asks first (the
// question of `riapri restore --from`), passes the installation through
// `gate` (false: someone else works on it), refuses while an archive under
// the data folder is in use, then restores with the hourglass and one
// progress line before and after. The former data folder is kept beside
// it. Nothing throws but Shell's ProgramEnd.
RestoreOutcome restore_from_window(Form& form, Shell& shell, const std::string& name,
                                   const run::Gate& gate = {});

}  // namespace riapri::window
