/*
 * Wraps descriptors and *at calls for work inside held folders. Fd owns one descriptor and closes
 * it. The folder helpers never follow a final link, and remove_tree_at deletes depth-first through
 * descriptors opened this way. share_with_group takes a new entry's group and group bits from its
 * parent. Failures become platform::Error through host_error.
 */
#include "platform/fs/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/fs/host_error.h"

namespace riapri::platform::fs {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

// Closes what this held, then takes other's descriptor; self-assignment changes nothing.
Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

// fd_ becomes -1 even when close fails, so the destructor never closes it a second time.
int Fd::close() {
  const int r = ::close(fd_);
  fd_ = -1;
  return r;
}

Fd open_folder_at(int dir, const std::string& name) {
  Fd fd(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Callers then see ELOOP for a link and ENOTDIR for anything else that is not a folder.
  if (!fd.valid() && errno == ENOTDIR) {
    // A link to a folder fails as a non-folder: tell it apart.
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    } else {
      errno = ENOTDIR;
    }
  }
  return fd;
}

std::vector<std::string> list_folder(int dir, const std::filesystem::path& path) {
  // fdopendir takes the descriptor over: give it a copy.
  const int copy = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw host_error(errno, "read folder", path.string());
  std::unique_ptr<DIR, int (*)(DIR*)> d(fdopendir(copy), closedir);
  if (!d) {
    const int e = errno;
    ::close(copy);
    throw host_error(e, "read folder", path.string());
  }
  // The copy shares its file offset with `dir`, so an earlier read may have left it at the end;
  // rewinding lists from the start.
  rewinddir(d.get());
  std::vector<std::string> names;
  // Reset so that the end of the folder (errno untouched) is told apart from a read failure.
  errno = 0;
  while (const dirent* e = readdir(d.get())) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  if (errno != 0) throw host_error(errno, "read folder", path.string());
  return names;
}

void remove_tree_at(int dir, const std::string& name, const std::filesystem::path& path) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw host_error(errno, "remove", path.string());
  }
  if (S_ISDIR(st.st_mode)) {
    // open_folder_at does not follow links, so a folder swapped for a link after fstatat fails
    // rather than being entered.
    Fd inner = open_folder_at(dir, name);
    if (!inner.valid()) throw host_error(errno, "remove", path.string());
    for (const std::string& n : list_folder(inner.get(), path)) {
      remove_tree_at(inner.get(), n, path / n);
    }
  }
  // ENOENT means the entry is already gone, which counts as done.
  if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    throw host_error(errno, "remove", path.string());
  }
}

void share_with_group(int fd, int parent, const std::filesystem::path& path) {
  struct stat above;
  struct stat now;
  if (fstat(parent, &above) != 0 || fstat(fd, &now) != 0) {
    throw host_error(errno, "read", path.string());
  }
  // Owner-only unless the group is taken: a parent of mode 02775 gives 0700 | (02775 & 02070) =
  // 02770.
  mode_t mode = 0700;
  if (now.st_gid == above.st_gid || fchown(fd, static_cast<uid_t>(-1), above.st_gid) == 0) {
    mode |= above.st_mode & 02070;
  }
  // fchmod runs only when the permission bits differ from the wanted mode.
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
    throw host_error(errno, "set the mode of", path.string());
  }
}

void fail_link_in_the_way(std::string_view what, const std::filesystem::path& path) {
  throw Error(err::kPathFileAccess, "Path/File access error: cannot " + std::string(what) + " '" +
                                        path.string() +
                                        "': a symbolic link of that name is in the way");
}

}  // namespace riapri::platform::fs
