#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace riapri::platform::fs {

// Who holds an installation lock: the process and when it took the lock, as
// its lock file records them (pid 0 and since_known false when it does not
// tell: being written that moment, or not writable by the holder); `ours`
// when the holder is this very process, known from the locks it holds,
// whatever the file or the clock say.
struct LockHolder {
  pid_t pid = 0;
  std::time_t since = 0;
  bool since_known = false;
  bool ours = false;
};

// "another riapri is working on this installation (since HH:MM, process N)",
// with "unknown" for what the lock file does not tell.
std::string lock_holder_text(const LockHolder& holder);

// The lock that lets one program at a time change an installation: an
// exclusive flock on a lock file, which records the holder's pid and start
// time. The kernel drops it when its holder ends, however it ends, so the
// lock of a process that died is simply taken over by the next one. Only
// the installation's group may open the lock file, so that no account
// outside it can hold the lock and stop the work.
class InstallationLock {
 public:
  InstallationLock() = default;
  InstallationLock(InstallationLock&& other) noexcept;
  InstallationLock& operator=(InstallationLock&& other) noexcept;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;
  ~InstallationLock();

  // Takes the lock on `file` (made when missing; its folder must exist),
  // without waiting. A file it makes takes the folder's group and mode
  // 0660, so that the group shares the lock, or mode 0600 when this user
  // cannot give it that group. A lock file that others may open (read or
  // write for others, or for a group other than the folder's) is replaced
  // by one made so, its holder left with a file nobody looks at, unless it
  // is held by a riapri that made it so (its record, which only the owner
  // or the group can write, names a live process). Returns
  // false and fills `holder` when another process holds it. Throws
  // platform::Error when the file cannot be made, replaced or locked; one
  // this user may not open, or may not replace, is named with its owner,
  // group and mode, one that is not a regular file is refused without
  // waiting.
  bool try_acquire(const std::filesystem::path& file, LockHolder& holder);

  bool held() const { return fd_ >= 0; }

  // Lets go of the lock; the file stays for the next one.
  void release();

 private:
  int fd_ = -1;
};

// Who holds the lock on `file` now, without taking it; nullopt when nobody
// does, when there is no lock file, or when it is one that others may open
// and its holder is not a riapri (a run replaces that file, so its holder
// does not stop it).
std::optional<LockHolder> installation_lock_holder(const std::filesystem::path& file);

}  // namespace riapri::platform::fs
