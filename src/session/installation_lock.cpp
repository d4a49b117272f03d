#include "session/installation_lock.h"

#include <ctime>
#include <filesystem>

#include "archive/restore.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/installation.h"

namespace riapri::session {

namespace {

std::string clock_time(std::time_t t) {
  std::tm local{};
  if (t <= 0 || !localtime_r(&t, &local)) return "?";
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

std::string lock_installation(platform::fs::FileSystem& fs,
                              const operation::Installation& installation,
                              platform::fs::InstallationLock& lock, bool pending_allowed) {
  std::filesystem::path file;
  try {
    file = fs.paths().to_host(run::installation_lock_file(installation.base));
  } catch (const platform::Error&) {
    return {};  // a root on no host folder: the work fails on its own
  }
  if (!fs.host().status(file.parent_path(), true).is_folder()) return {};
  platform::fs::LockHolder holder;
  if (lock.try_acquire(file, holder)) {
    if (pending_allowed) return {};
    std::string pending = archive::pending_restore_refusal(fs, installation.base);
    if (!pending.empty()) lock.release();
    return pending;
  }
  return fill_in(
      tr("another riapri is working on this installation (since {1}, process {2})"),
      {clock_time(holder.since), holder.pid > 0 ? std::to_string(holder.pid) : std::string("?")});
}

}  // namespace riapri::session
