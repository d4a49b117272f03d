#include "platform/fs/installation_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/host_error.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::fs {

namespace {

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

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

std::string user_name(uid_t uid) {
  if (const passwd* p = getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string group_name(gid_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// The refusal of a lock file on a file system mounted read-only.
Error read_only(const std::filesystem::path& file) {
  return Error(err::kPermissionDenied, fill_in(tr("the file system of {1} is mounted read-only"),
                                               {file.parent_path().string()}));
}

// Opens the lock file for the lock, making it when missing so that every
// member of the installation's group can take it after us: the group of
// the folder and, when that folder is writable by its group, mode 0660.
// Never waits (a FIFO in its place), never follows a link. With `make`
// false a missing file is not made: -1.
int open_lock_file(const std::filesystem::path& file, bool make = true) {
  struct stat folder {};
  if (stat(file.parent_path().c_str(), &folder) != 0) {
    if (!make && (errno == ENOENT || errno == ENOTDIR)) return -1;
    throw host_error(errno, "open the lock file", file.string());
  }
  const mode_t mode = (folder.st_mode & S_IWGRP) != 0 ? 0660 : 0644;
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  bool made = make;
  int fd = make ? open(file.c_str(), flags | O_CREAT | O_EXCL, mode) : -1;
  if (!make) errno = EEXIST;
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = open(file.c_str(), flags);
    // A lock file made before its group could write it still locks when
    // it can only be read: the record of the holder is then not written.
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
      fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
  }
  if (fd < 0 && !make && errno == ENOENT) return -1;
  if (fd < 0) {
    const int e = errno;
    if (e == EROFS) throw read_only(file);
    struct stat st {};
    if ((e == EACCES || e == EPERM) && lstat(file.c_str(), &st) == 0) {
      throw Error(err::kPermissionDenied,
                  fill_in(tr("the lock file {1} belongs to {2} (group {3}, mode {4}) and {5} may "
                             "not open it: its owner or an administrator can give the group "
                             "write permission (chmod g+rw) or remove it"),
                          {file.string(), user_name(st.st_uid), group_name(st.st_gid),
                           mode_text(st.st_mode), user_name(geteuid())}));
    }
    throw host_error(e, "open the lock file", file.string());
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw Error(err::kPathFileAccess,
                fill_in(tr("the lock file {1} is not a file: remove what is in its place"),
                        {file.string()}));
  }
  if (made) {
    // The umask may have taken the group's bits; the group is the folder's.
    if (fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
      // Not a member of that group: the file keeps ours.
    }
    if (fchmod(fd, mode) != 0) {
      // Ours, just made: cannot fail in practice; the lock works regardless.
    }
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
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
  const int fd = open_lock_file(file);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EWOULDBLOCK) holder = read_holder(fd);
    close(fd);
    if (e == EWOULDBLOCK) return false;
    throw host_error(e, "lock", file.string());
  }
  // Ours now: the next one to look finds who has it and since when.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    fd_ = fd;
    return true;
  }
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

std::string lock_file_refusal(const std::filesystem::path& file) {
  try {
    const int fd = open_lock_file(file, false);
    if (fd >= 0) {
      close(fd);
      return "";
    }
    // Missing: made in its folder, as the lock is taken.
    struct statvfs volume {};
    if (statvfs(file.parent_path().c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
      throw read_only(file);
    }
    // A folder that is not there is no installation: other checks say so.
    if (access(file.parent_path().c_str(), W_OK) != 0 && errno != ENOENT && errno != ENOTDIR) {
      throw host_error(errno, "open the lock file", file.string());
    }
    return "";
  } catch (const Error& e) {
    return e.description();
  }
}

std::optional<LockHolder> installation_lock_holder(const std::filesystem::path& file) {
  // A FIFO in place of the file is not waited on.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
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
