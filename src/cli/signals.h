#pragma once

#include <iosfwd>
#include <string_view>

#include "platform/fs/installation_lock.h"
#include "window/form.h"

namespace riapri::cli {

// Output that cannot be written (a reader that went away, `riapri run |
// head`) must not end the program: a failed write is not a failure of the
// work.
void ignore_broken_pipe();

// Takes the installation-wide lock for `command`, a command that changes the
// installation whose root the form holds (PercorsoBase settled). Returns
// false, after telling on `err` who has it, when another riapri holds it. An
// installation root that does not exist or maps to no host folder takes no
// lock (there is nothing to change; the command fails on its own). With
// the lock taken, a restore left pending also refuses the command, unless
// `pending_allowed` (restore itself settles it). Throws platform::Error when
// the lock file cannot be made.
bool lock_installation(const window::Form& form, platform::fs::InstallationLock& lock,
                       std::ostream& err, std::string_view command, bool pending_allowed = false);

}  // namespace riapri::cli
