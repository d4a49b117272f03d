#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>

namespace riapri::platform::fs {

// Who holds an installation lock: the process and when it took the lock.
// Both are 0 when the lock file does not tell (being written that moment).
struct LockHolder {
  pid_t pid = 0;
  std::time_t since = 0;
};

// The lock that lets one program at a time change an installation: an
// exclusive flock on a lock file, which records the holder's pid and start
// time. The kernel drops it when its holder ends, however it ends, so the
// lock of a process that died is simply taken over by the next one.
class InstallationLock {
 public:
  InstallationLock() = default;
  InstallationLock(InstallationLock&& other) noexcept;
  InstallationLock& operator=(InstallationLock&& other) noexcept;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;
  ~InstallationLock();

  // Takes the lock on `file` (made when missing; its folder must exist),
  // without waiting. A file it makes takes the folder's group, and mode
  // 0660 when the folder is writable by its group (else 0644), so that the
  // group shares the lock. Returns false and fills `holder` when another
  // process holds it. Throws platform::Error when the file cannot be made
  // or locked; one this user may not open is named with its owner, group
  // and mode, one that is not a regular file is refused without waiting.
  bool try_acquire(const std::filesystem::path& file, LockHolder& holder);

  bool held() const { return fd_ >= 0; }

  // Lets go of the lock; the file stays for the next one.
  void release();

 private:
  int fd_ = -1;
};

// Why InstallationLock::try_acquire could not open the lock file `file`
// (or make it in its folder when it is missing), as it would say it; ""
// when it could. Never throws.
std::string lock_file_refusal(const std::filesystem::path& file);

// Who holds the lock on `file` now, without taking it; nullopt when nobody
// does (or there is no lock file).
std::optional<LockHolder> installation_lock_holder(const std::filesystem::path& file);

}  // namespace riapri::platform::fs
