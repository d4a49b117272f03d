#include "platform/fs/installation_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// The lock files this process holds, by device and inode: a holder is this
// process when it is one of them, whatever the files record.
std::mutex held_mutex;
std::vector<std::pair<dev_t, ino_t>> held_files;

bool held_here(const struct stat& st) {
  const std::lock_guard<std::mutex> guard(held_mutex);
  return std::find(held_files.begin(), held_files.end(), std::pair(st.st_dev, st.st_ino)) !=
         held_files.end();
}

void note_held(int fd, bool held) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  const std::lock_guard<std::mutex> guard(held_mutex);
  const auto key = std::pair(st.st_dev, st.st_ino);
  const auto at = std::find(held_files.begin(), held_files.end(), key);
  if (held && at == held_files.end()) held_files.push_back(key);
  if (!held && at != held_files.end()) held_files.erase(at);
}

// Reads "pid since" from the lock file open as `fd`; what it cannot read
// stays unknown. The time may be before 1970 (a clock set back).
LockHolder read_holder(int fd) {
  char text[64] = {};
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  LockHolder holder;
  long long pid = 0, since = 0;
  const int read = n > 0 ? std::sscanf(text, "%lld %lld", &pid, &since) : 0;
  if (read >= 1 && pid > 0 && pid <= 0x7fffffff) holder.pid = static_cast<pid_t>(pid);
  if (read == 2 && holder.pid > 0) {
    holder.since = static_cast<std::time_t>(since);
    holder.since_known = true;
  }
  struct stat st {};
  holder.ours = fstat(fd, &st) == 0 && held_here(st);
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

// Whether an account outside the group `gid` (the folder's) may open the
// lock file `st`, and so hold the lock.
bool others_may_open(const struct stat& st, gid_t gid) {
  if ((st.st_mode & (S_IROTH | S_IWOTH)) != 0) return true;
  return (st.st_mode & (S_IRGRP | S_IWGRP)) != 0 && st.st_gid != gid;
}

// Whether the lock file `st`, in the folder `folder`, is one an account
// outside the folder's group could hold or that is more than a lock file:
// its owner (who may always open it) is neither root, the folder's owner,
// this user nor a member of the folder's group; or it is a second name of
// another file (an archive, say), which writing the record would destroy.
bool foreign_lock_file(const struct stat& st, const struct stat& folder) {
  if (st.st_nlink != 1) return true;
  const uid_t owner = st.st_uid;
  if (owner == 0 || owner == folder.st_uid || owner == geteuid()) return false;
  std::vector<char> buffer(16384);
  passwd account{};
  passwd* found = nullptr;
  if (getpwuid_r(owner, &account, buffer.data(), buffer.size(), &found) != 0 || !found) return true;
  if (found->pw_gid == folder.st_gid) return false;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    if (count <= static_cast<int>(groups.size())) return true;
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), folder.st_gid) == groups.end();
}

// Whether the lock file open as `fd` (`st`), which others may open, is
// held by a riapri all the same: one of an older version, which left the
// file so. Its record then names a live process, and only its owner or the
// folder's group can have written that record. A holder outside the group
// (no record, or a record of a process that ended) is not one.
bool held_by_a_riapri(int fd, const struct stat& st, gid_t gid) {
  const bool record_trusted =
      (st.st_mode & S_IWOTH) == 0 && ((st.st_mode & S_IWGRP) == 0 || st.st_gid == gid);
  if (!record_trusted) return false;
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  if (errno != EWOULDBLOCK) return false;
  const LockHolder holder = read_holder(fd);
  return holder.pid > 0 && (kill(holder.pid, 0) == 0 || errno == EPERM);
}

// Gives the lock file just made as `fd` the folder's group and mode 0660,
// or mode 0600 when this user may not give it that group.
void restrict_made(int fd, gid_t gid) {
  struct stat st {};
  const bool grouped =
      fchown(fd, static_cast<uid_t>(-1), gid) == 0 || (fstat(fd, &st) == 0 && st.st_gid == gid);
  if (fchmod(fd, grouped ? 0660 : 0600) != 0) {
    // Ours, just made with mode 0600: it stays closed to others.
  }
}

// Puts a lock file made as restrict_made makes it in place of `file`, which
// others may open (`st`). Throws platform::Error naming the file and its
// mode when it cannot.
void replace_lock_file(const std::filesystem::path& file, const struct stat& st, gid_t gid,
                       bool foreign) {
  const std::filesystem::path fresh =
      file.parent_path() / (file.filename().string() + ".~" + std::to_string(getpid()));
  unlink(fresh.c_str());
  int e = 0;
  const int fd = open(fresh.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    e = errno;
  } else {
    restrict_made(fd, gid);
    close(fd);
    if (rename(fresh.c_str(), file.c_str()) != 0) {
      e = errno;
      unlink(fresh.c_str());
    }
  }
  if (e != 0 && foreign) {
    throw Error(err::kPermissionDenied,
                fill_in(tr("the lock file {1} (owner {2}, group {3}, mode {4}, {5} names) is not "
                           "one only the installation's group {6} can hold, and {7} cannot "
                           "replace it ({8}): its owner or an administrator can remove it"),
                        {file.string(), user_name(st.st_uid), group_name(st.st_gid),
                         mode_text(st.st_mode), std::to_string(st.st_nlink), group_name(gid),
                         user_name(geteuid()), std::strerror(e)}));
  }
  if (e != 0) {
    throw Error(
        err::kPermissionDenied,
        fill_in(tr("the lock file {1} (owner {2}, group {3}, mode {4}) may be opened by "
                   "accounts outside the installation's group {5}, and {6} cannot replace "
                   "it ({7}): its owner or an administrator can remove it"),
                {file.string(), user_name(st.st_uid), group_name(st.st_gid), mode_text(st.st_mode),
                 group_name(gid), user_name(geteuid()), std::strerror(e)}));
  }
}

// The refusal of a lock file on a file system mounted read-only.
Error read_only(const std::filesystem::path& file) {
  return Error(err::kPermissionDenied, fill_in(tr("the file system of {1} is mounted read-only"),
                                               {file.parent_path().string()}));
}

// Opens the lock file for the lock, making it when missing so that every
// member of the installation's group, and no one else, can take it after
// us; one that others may open is replaced first. Never waits (a FIFO in
// its place), never follows a link.
//
// With `make` false (the plan's look, which changes nothing) a missing file
// or folder gives -1, and a file others may open is opened as it is.
int open_lock_file(const std::filesystem::path& file, bool make = true) {
  for (int attempt = 0;; ++attempt) {
    struct stat folder {};
    if (stat(file.parent_path().c_str(), &folder) != 0) {
      if (!make && (errno == ENOENT || errno == ENOTDIR)) return -1;
      throw host_error(errno, "open the lock file", file.string());
    }
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool made = make;
    int fd = make ? open(file.c_str(), flags | O_CREAT | O_EXCL, 0600) : -1;
    if (!make) errno = EEXIST;
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = open(file.c_str(), flags);
      // A lock file the group may only read still locks: the record of the
      // holder is then not written.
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
      if (e == ENOENT && attempt < 8) continue;  // replaced or removed meanwhile
      throw host_error(e, "open the lock file", file.string());
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      throw Error(err::kPathFileAccess,
                  fill_in(tr("the lock file {1} is not a file: remove what is in its place"),
                          {file.string()}));
    }
    const bool foreign = !made && foreign_lock_file(st, folder);
    if (made) {
      restrict_made(fd, folder.st_gid);
    } else if (make && (foreign || (others_may_open(st, folder.st_gid) &&
                                    !held_by_a_riapri(fd, st, folder.st_gid)))) {
      close(fd);
      if (attempt >= 8) {
        throw Error(err::kPermissionDenied,
                    fill_in(tr("the lock file {1} keeps being made so that others may open it "
                               "(mode {2}): remove it and find out who makes it"),
                            {file.string(), mode_text(st.st_mode)}));
      }
      replace_lock_file(file, st, folder.st_gid, foreign);
      continue;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
  }
}

// Whether `file` still names the file open as `fd` (it may have been
// replaced since it was opened).
bool still_named(const std::filesystem::path& file, int fd) {
  struct stat by_name {
  }, open_one{};
  return lstat(file.c_str(), &by_name) == 0 && fstat(fd, &open_one) == 0 &&
         by_name.st_dev == open_one.st_dev && by_name.st_ino == open_one.st_ino;
}

std::string clock_time(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return tr("unknown");
  char text[8];
  if (std::strftime(text, sizeof text, "%H:%M", &local) == 0) return tr("unknown");
  return text;
}

}  // namespace

std::string lock_holder_text(const LockHolder& holder) {
  return fill_in(tr("another riapri is working on this installation (since {1}, process {2})"),
                 {holder.since_known ? clock_time(holder.since) : std::string(tr("unknown")),
                  holder.pid > 0 ? std::to_string(holder.pid) : std::string(tr("unknown"))});
}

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
  for (int attempt = 0;; ++attempt) {
    const int fd = open_lock_file(file);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      // The holder of a file replaced meanwhile holds nothing that counts.
      if (e == EWOULDBLOCK && !still_named(file, fd) && attempt < 8) {
        close(fd);
        continue;
      }
      if (e == EWOULDBLOCK) holder = read_holder(fd);
      close(fd);
      if (e == EWOULDBLOCK) return false;
      throw host_error(e, "lock", file.string());
    }
    // Replaced between the open and the lock: the lock is on the new file.
    if (!still_named(file, fd) && attempt < 8) {
      close(fd);
      continue;
    }
    note_held(fd, true);
    fd_ = fd;
    // Ours now: the next one to look finds who has it and since when.
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return true;
    const std::string text = std::to_string(getpid()) + " " +
                             std::to_string(static_cast<long long>(std::time(nullptr))) + "\n";
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      const int e = errno;
      release();
      throw host_error(e, "write", file.string());
    }
    return true;
  }
}

void InstallationLock::release() {
  if (fd_ < 0) return;
  // The record goes first, so that a stale text never names a live holder.
  if ((fcntl(fd_, F_GETFL) & O_ACCMODE) != O_RDONLY && ftruncate(fd_, 0) != 0) {
    // Nothing to do: the next holder rewrites it.
  }
  note_held(fd_, false);
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

std::optional<LockHolder> installation_lock_holder(const std::filesystem::path& file) {
  // A FIFO in place of the file is not waited on.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  struct stat folder {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (stat(file.parent_path().c_str(), &folder) == 0 &&
       (foreign_lock_file(st, folder) ||
        (others_may_open(st, folder.st_gid) && !held_by_a_riapri(fd, st, folder.st_gid))))) {
    close(fd);
    return std::nullopt;
  }
  std::optional<LockHolder> holder;
  if (held_here(st)) {
    holder = read_holder(fd);
  } else if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    holder = read_holder(fd);
  }
  close(fd);
  return holder;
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

}  // namespace riapri::platform::fs
