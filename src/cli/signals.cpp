#include "cli/signals.h"

#include <csignal>
#include <ctime>
#include <ostream>
#include <string>

#include "archive/restore.h"
#include "platform/os/error.h"
#include "run/installation.h"

namespace riapri::cli {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

std::string clock_time(std::time_t t) {
  std::tm local{};
  if (t <= 0 || !localtime_r(&t, &local)) return "?";
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

bool lock_installation(const window::Form& form, platform::fs::InstallationLock& lock,
                       std::ostream& err, std::string_view command, bool pending_allowed) {
  std::filesystem::path file;
  try {
    file = form.paths().to_host(run::installation_lock_file(form.PercorsoBase));
  } catch (const platform::Error&) {
    return true;  // a root on no host folder: the command fails on its own
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) return true;
  platform::fs::LockHolder holder;
  if (lock.try_acquire(file, holder)) {
    if (pending_allowed) return true;
    const std::string pending = archive::pending_restore_refusal(form.paths(), form.PercorsoBase);
    if (pending.empty()) return true;
    lock.release();
    err << "riapri " << command << ": " << pending << std::endl;
    return false;
  }
  err << "riapri " << command << ": another riapri is working on this installation (since "
      << clock_time(holder.since) << ", process "
      << (holder.pid > 0 ? std::to_string(holder.pid) : std::string("?")) << ")" << std::endl;
  return false;
}

}  // namespace riapri::cli
