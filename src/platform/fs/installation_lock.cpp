#include "platform/fs/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/host_error.h"

namespace riapri::platform::fs {

namespace {

// Reads "pid since" from the lock file open as `fd`.
LockHolder read_holder(int fd) {
  char text[64] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  LockHolder holder;
  long long pid = 0, since = 0;
  if (n > 0 && std::sscanf(text, "%lld %lld", &pid, &since) == 2 && pid > 0 && since > 0) {
    holder.pid = static_cast<pid_t>(pid);
    holder.since = static_cast<std::time_t>(since);
  }
  return holder;
}

}  // namespace

InstallationLock::InstallationLock(InstallationLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

InstallationLock& InstallationLock::operator=(InstallationLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstallationLock::~InstallationLock() { release(); }

bool InstallationLock::try_acquire(const std::filesystem::path& file, LockHolder& holder) {
  release();
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw host_error(errno, "open the lock file", file.string());
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK) holder = read_holder(fd);
    close(fd);
    if (e == EWOULDBLOCK) return false;
    throw host_error(e, "lock", file.string());
  }
  // Ours now: the next one to look finds who has it and since when.
  const std::string text = std::to_string(getpid()) + " " +
                           std::to_string(static_cast<long long>(std::time(nullptr))) + "\n";
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    const int e = errno;
    close(fd);
    throw host_error(e, "write", file.string());
  }
  fd_ = fd;
  return true;
}

void InstallationLock::release() {
  if (fd_ < 0) return;
  // The record goes first, so that a stale text never names a live holder.
  if (ftruncate(fd_, 0) != 0) {
    // Nothing to do: the next holder rewrites it.
  }
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

std::optional<LockHolder> installation_lock_holder(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<LockHolder> holder;
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    holder = read_holder(fd);
  }
  close(fd);
  return holder;
}

}  // namespace riapri::platform::fs
