/*
 * Tries the installation lock once, without waiting, and reduces each way it can fail to a
 * one-line reason, the empty string meaning go ahead.
 */
#include "session/installation_lock.h"

#include <filesystem>

#include "archive/restore.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/installation.h"

namespace riapri::session {

std::string lock_installation(platform::fs::FileSystem& fs,
                              const operation::Installation& installation,
                              platform::fs::InstallationLock& lock, bool pending_allowed) {
  std::filesystem::path file;
  try {
    file = fs.paths().to_host(run::installation_lock_file(installation.base));
  } catch (const platform::Error&) {
    return {};  // a root on no host folder: the work fails on its own
  }
  // No folder to hold the lock file: nothing is locked and "" lets the work proceed.
  if (!fs.host().status(file.parent_path(), true).is_folder()) return {};
  platform::fs::LockHolder holder;
  if (lock.try_acquire(file, holder)) {
    if (pending_allowed) return {};
    std::string pending = archive::pending_restore_refusal(fs, installation.base);
    // On a pending restore the lock is let go before the reason is returned, so the caller does
    // not keep it.
    if (!pending.empty()) lock.release();
    return pending;
  }
  return platform::fs::lock_holder_text(holder);
}

}  // namespace riapri::session
