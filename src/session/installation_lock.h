#pragma once

#include <string>

#include "operation/context.h"
#include "platform/fs/file_system.h"
#include "platform/fs/installation_lock.h"

namespace riapri::session {

// Takes the installation-wide lock of `installation` into `lock`, without
// waiting: one riapri at a time changes an installation, window or command
// line. Returns "" when it is held (or there is nothing to lock: a root that
// does not exist or maps to no host folder, where the work fails on its
// own), else why not: "another riapri is working on this installation
// (since HH:MM, process N)"; or, unless `pending_allowed`, when a restore
// left pending must be completed or undone first: "a restore is pending
// since …: run `riapri restore` to complete or undo it" (the lock is then
// let go). Throws platform::Error when the lock file cannot be made.
std::string lock_installation(platform::fs::FileSystem& fs,
                              const operation::Installation& installation,
                              platform::fs::InstallationLock& lock, bool pending_allowed = false);

}  // namespace riapri::session
