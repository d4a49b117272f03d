/*
 * Implements the Host interface on the real Linux file system. RealHost answers status, reading
 * and probing questions with direct system calls, and hands copying, swapping, tree state and
 * open-file checks to the fs helpers of the same name. Calls that make or remove folders first
 * take the parent through hold_parent, which refuses links on the way. They then act on the bare
 * name relative to that open folder, so a later swap of the path cannot redirect them. make_host
 * hands out the one RealHost the program uses.
 */
#include "platform/fs/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "platform/fs/counted_sync.h"
#include "platform/fs/folder_exchange.h"
#include "platform/fs/folder_handle.h"
#include "platform/fs/folder_path.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"
#include "platform/fs/whole_file.h"
#include "platform/os/translation.h"

namespace riapri::platform::fs {

namespace {

namespace stdfs = std::filesystem;

// Devices, fifos and sockets all fall to Other, the kind odd_entries looks for.
EntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::File;
  if (S_ISDIR(mode)) return EntryType::Folder;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

// Why a write into `folder` failed with `errno_value`.
std::string write_refusal_text(int errno_value, const stdfs::path& folder) {
  // host_error files EROFS under permission denied, so a read-only mount gets its own plainer
  // wording here.
  if (errno_value == EROFS) {
    return fill_in(tr("the file system of {1} is mounted read-only"), {folder.string()});
  }
  return host_error(errno_value, "write to", folder.string()).description();
}

// The first entry under the folder open as `fd` (shown as `path`) that
// cannot be opened for reading; closes `fd`.
std::optional<UnreadableEntry> first_unreadable(int fd, const stdfs::path& path) {
  // fdopendir takes over `fd` only when it succeeds, and closedir later closes it; on failure the
  // descriptor is still this function's to close.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const int e = errno;
    close(fd);
    return UnreadableEntry{path, host_error(e, "read folder", path.string()).description()};
  }
  std::optional<UnreadableEntry> found;
  // readdir returns null both at the end and on error, so errno is cleared first and again after
  // each entry: a null entry with errno still 0 is the end.
  errno = 0;
  while (!found) {
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) {
        found =
            UnreadableEntry{path, host_error(errno, "read folder", path.string()).description()};
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const stdfs::path child = path / name;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      found = UnreadableEntry{child, host_error(errno, "stat", child.string()).description()};
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub =
          openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        found =
            UnreadableEntry{child, host_error(errno, "read folder", child.string()).description()};
        break;
      }
      // The recursive call takes over `sub` and closes it; when it finds nothing, `found` stays
      // empty and the walk goes on with the next entry.
      found = first_unreadable(sub, child);
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      // A link is copied as its target's content: its target is opened.
      const int file = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (file < 0) {
        const int e = errno;
        // A link to a folder or to nothing is the copy's own business.
        if (S_ISLNK(st.st_mode) && (e == ENOENT || e == EISDIR)) continue;
        found = UnreadableEntry{child, host_error(e, "open", child.string()).description()};
        break;
      }
      close(file);
    }
    errno = 0;
  }
  closedir(dir);
  return found;
}

class RealHost final : public Host {
 public:
  EntryStatus status(const stdfs::path& path, bool follow_links) override {
    EntryStatus s;
    struct statx sx {};
    const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    // ENOENT or ENOTDIR means nothing is there (Missing). Any other failure, such as a folder on
    // the way that may not be searched, gives Unseen.
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
      s.type = errno == ENOENT || errno == ENOTDIR ? EntryType::Missing : EntryType::Unseen;
      return s;
    }
    s.type = type_of(sx.stx_mode);
    s.size = sx.stx_size;
    s.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.inode = sx.stx_ino;
    s.mode = sx.stx_mode & 07777;
    s.owner = sx.stx_uid;
    s.group = sx.stx_gid;
    // Example: mtime 2 s and 5 ns gives 2000000005.
    s.modified_ns =
        static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec;
    s.changed = sx.stx_ctime.tv_sec;
    // stx_mask shows whether the file system filled in the birth time; without it the change time
    // stands in.
    s.made = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    return s;
  }

  bool may_access(const stdfs::path& path, bool write) override {
    return ::access(path.c_str(), write ? W_OK : R_OK) == 0;
  }

  std::optional<std::vector<std::string>> list(const stdfs::path& folder) override {
    std::error_code ec;
    stdfs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (stdfs::directory_iterator end; it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  }

  std::string link_target(const stdfs::path& path) override {
    std::error_code ec;
    const stdfs::path target = stdfs::read_symlink(path, ec);
    return ec ? std::string() : target.string();
  }

  FileText read_file(const stdfs::path& path, std::uint64_t limit) override {
    FileText read;
    // O_NONBLOCK stops the open from waiting on a fifo in the file's place; the fstat check that
    // follows then refuses anything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      read.failure = FileText::Failure::CannotOpen;
      return read;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      read.failure = FileText::Failure::NotAFile;
      return read;
    }
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        read.failure = FileText::Failure::CannotRead;
        break;
      }
      if (n == 0) break;
      read.text.append(buffer, static_cast<std::size_t>(n));
      // The size is checked only after each 8192-byte read. With limit 10000, the second read
      // brings 16384 bytes and gives TooLarge.
      if (read.text.size() > limit) {
        read.failure = FileText::Failure::TooLarge;
        break;
      }
    }
    ::close(fd);
    // A failed read yields no partial text.
    if (read.failure != FileText::Failure::None) read.text.clear();
    return read;
  }

  std::string read_bytes(const stdfs::path& path, std::uint64_t offset,
                         std::size_t count) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(count, '\0');
    // Only one pread is made, so a short read gives fewer bytes; a read error gives none.
    const ssize_t n = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }

  void replace_file(const stdfs::path& path, std::string_view bytes,
                    std::string_view shown) override {
    replace_whole_file(path, bytes, shown.empty() ? std::string_view(path.native()) : shown);
  }

  bool remove_file(const stdfs::path& path) override {
    // A missing file counts as removed; any other unlink failure means it stays.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    // The removal itself reaches the disk.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      counted_fsync(folder);
      ::close(folder);
    }
    return true;
  }

  std::optional<SpaceInfo> space(const stdfs::path& folder) override {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    // Free blocks for unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return SpaceInfo{static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                     (vfs.f_flag & ST_RDONLY) != 0};
  }

  std::uint64_t tree_bytes(const stdfs::path& folder) override { return copied_bytes(folder); }

  std::vector<UncopyableLink> uncopyable_links(const stdfs::path& folder) override {
    std::vector<UncopyableLink> refused;
    // copied_bytes fills `refused` as it walks; only that list is kept and the byte count is
    // dropped.
    copied_bytes(folder, &refused);
    return refused;
  }

  std::vector<stdfs::path> odd_entries(const stdfs::path& folder) override {
    std::vector<stdfs::path> odd;
    std::error_code ec;
    // The iterator stops at the first error, and the loop ends so that the error is thrown after
    // it.
    for (stdfs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const auto type = it->symlink_status(ec).type();
      if (type != stdfs::file_type::regular && type != stdfs::file_type::directory &&
          type != stdfs::file_type::symlink) {
        odd.push_back(it->path());
      }
    }
    if (ec) throw host_error(ec.value(), "read", folder.string());
    return odd;
  }

  bool make_folder(const stdfs::path& path) override {
    const HeldEntry held = hold_parent(path, "make folder");
    const Fd& parent = held.folder;
    const std::string& name = held.name;
    // Mode 0700 keeps the folder private until share_with_group widens it to the parent's group.
    // An existing entry of that name gives false and is left untouched.
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) return false;
      throw host_error(errno, "make folder", path.string());
    }
    // The new folder is opened again without following a link, so that its group and mode are set
    // through the descriptor.
    const Fd made = open_folder_at(parent.get(), name);
    if (!made.valid()) throw host_error(errno, "make folder", path.string());
    share_with_group(made.get(), parent.get(), path);
    return true;
  }

  void rename(const stdfs::path& from, const stdfs::path& to) override { rename_entry(from, to); }

  bool exchange_folders(const stdfs::path& a, const stdfs::path& b) override {
    return fs::exchange_folders(a, b);
  }

  bool remove_tree(const stdfs::path& path) override {
    // Nothing to remove where even the folder holding it is missing.
    struct stat st;
    // Only a missing parent counts as nothing to remove. Any other lstat failure goes on to
    // hold_parent, whose throw becomes false below.
    if (::lstat(path.parent_path().c_str(), &st) != 0 && errno == ENOENT) return true;
    try {
      const HeldEntry held = hold_parent(path, "remove");
      remove_tree_at(held.folder.get(), held.name, path);
      return true;
    } catch (const Error&) {
      return false;
    }
  }

  bool remove_empty_folder(const stdfs::path& path) override {
    try {
      const HeldEntry held = hold_parent(path, "remove");
      // AT_REMOVEDIR fails on a folder that still holds entries or on a non-folder, and that
      // failure gives false.
      return ::unlinkat(held.folder.get(), held.name.c_str(), AT_REMOVEDIR) == 0;
    } catch (const Error&) {
      return false;
    }
  }

  std::string folder_identity(const stdfs::path& path) override {
    return fs::folder_identity(path);
  }

  bool is_mount_point(const stdfs::path& path) override { return fs::is_mount_point(path); }

  void copy_tree(const stdfs::path& source, const stdfs::path& destination,
                 const CopyProgress& progress) override {
    fs::copy_tree(source, destination, progress);
  }

  std::string tree_state(const stdfs::path& folder) override { return fs::tree_state(folder); }

  std::vector<HeldArchive> archives_in_use(const stdfs::path& folder) override {
    return fs::archives_in_use(folder);
  }

  std::optional<OpenFile> file_open_under(const stdfs::path& folder) override {
    return fs::file_open_under(folder);
  }

  std::string write_refusal(const stdfs::path& folder) override {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return write_refusal_text(errno, folder);
    struct stat before {};
    const bool timed = fstat(dir, &before) == 0;
    std::random_device random;
    // The pid and a random number make the probe name, and O_EXCL makes sure no existing file is
    // ever opened in its place.
    const std::string name =
        ".riapri-probe-" + std::to_string(getpid()) + "-" + std::to_string(random());
    const int file = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string refusal;
    if (file < 0) {
      refusal = write_refusal_text(errno, folder);
    } else {
      close(file);
      unlinkat(dir, name.c_str(), 0);
      if (timed) {
        // The folder looks as it did, where we may set its times.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        // Making and removing the probe moved the folder's times. Putting them back may fail, for
        // example when the process does not own the folder, and that failure is ignored.
        futimens(dir, times);
      }
    }
    close(dir);
    return refusal;
  }

  std::optional<UnreadableEntry> unreadable_entry(const stdfs::path& folder) override {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      return UnreadableEntry{folder,
                             host_error(errno, "read folder", folder.string()).description()};
    }
    // first_unreadable takes over `dir` and closes it.
    return first_unreadable(dir, folder);
  }
};

}  // namespace

// Each call makes a new RealHost; it keeps no state of its own.
std::unique_ptr<Host> make_host() { return std::make_unique<RealHost>(); }

}  // namespace riapri::platform::fs
