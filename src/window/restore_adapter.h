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
  // A restore left unfinished was settled instead: completed (true) or
  // undone (false); `from` names the folder it restored.
  bool settled = false;
  bool completed = false;
  std::string from;
  bool done = false;
  std::string kept;    // Windows path of the former data folder, "" when none was kept
  std::string reason;  // why nothing was done ("" when done, or when not confirmed)
};

// The question that settles a restore left unfinished, as `riapri restore`
// asks it: complete it (its swap was made) or undo it.
std::string pending_restore_question(const archive::PendingRestore& pending);

// Puts the safety copy `name` back as the data folder. First passes the
// installation through `gate` (false: someone else works on it; nothing
// was asked). A restore left unfinished is settled first, as `riapri
// restore` does (its question, then completed or undone; one that cannot
// be settled is refused with its reason), and `name` is not restored then.
// Otherwise asks (the question of `riapri restore --from`), refuses while
// an archive under the data folder is in use, then restores with the
// hourglass and one progress line before and after, and writes when it
// began and how it ended into the log of the data folder it put back. The
// former data folder is kept beside it. Nothing throws but Shell's
// ProgramEnd.
RestoreOutcome restore_from_window(Form& form, Shell& shell, const std::string& name,
                                   const run::Gate& gate = {});

}  // namespace riapri::window
