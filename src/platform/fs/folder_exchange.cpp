/*
 * Host folder operations done with the *at calls and /proc. Renames and swaps first hold each
 * end's parent with hold_parent, then act on the held descriptor and the last name, falling back
 * when renameat2 or its flag is not supported. tree_state walks depth-first in sorted name order
 * without following links and builds one line per entry. file_open_under scans /proc, and
 * is_mount_point uses statx or compares devices.
 */
#include "platform/fs/folder_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/fs/folder_path.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {

namespace stdfs = std::filesystem;

// Both ends are reached through open_folder_path: no link swapped in on
// the way to either can move the rename elsewhere.
bool exchange_folders(const stdfs::path& a, const stdfs::path& b) {
  const HeldEntry from = hold_parent(a, "exchange");
  const HeldEntry to = hold_parent(b, "exchange");
  if (::renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(),
                  RENAME_EXCHANGE) == 0) {
    return true;
  }
  // These errors mean the kernel or file system has no RENAME_EXCHANGE, so nothing was swapped.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
  throw host_error(errno, "exchange", a.string() + " and " + b.string());
}

void rename_entry(const stdfs::path& from, const stdfs::path& to) {
  const HeldEntry source = hold_parent(from, "rename");
  const HeldEntry target = hold_parent(to, "rename");
  const int a = source.folder.get();
  const int b = target.folder.get();
  // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST rather than be
  // replaced.
  if (::renameat2(a, source.name.c_str(), b, target.name.c_str(), RENAME_NOREPLACE) == 0) return;
  // Without RENAME_NOREPLACE, any entry already at the target is reported as EEXIST, a link
  // included since it is not followed. Only when nothing is there does a plain renameat run.
  if (errno == EINVAL || errno == ENOSYS) {
    struct stat st;
    if (::fstatat(b, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      throw host_error(EEXIST, "rename", from.string());
    }
    if (::renameat(a, source.name.c_str(), b, target.name.c_str()) == 0) return;
  }
  // errno comes from the last call that failed: renameat2, or renameat in the fallback.
  throw host_error(errno, "rename", from.string());
}

std::string folder_identity(const stdfs::path& p) {
  struct stat st;
  // stat follows links, so a link to a folder gives the folder's own identity; device 2049 and
  // inode 12 give "2049:12".
  if (::stat(p.c_str(), &st) != 0) return "";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

namespace {

std::string stamp(const struct timespec& t) {
  return std::to_string(static_cast<long long>(t.tv_sec)) + "." + std::to_string(t.tv_nsec);
}

void add_state(const stdfs::path& path, const std::string& relative, std::string& state) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;  // gone meanwhile: its folder's times show it
  const char type = S_ISDIR(st.st_mode)   ? 'd'
                    : S_ISREG(st.st_mode) ? 'f'
                    : S_ISLNK(st.st_mode) ? 'l'
                                          : 'o';
  // Each line holds the relative path, a NUL, then type, inode, size, change time, modification
  // time and mode. The NUL ends the name, which may hold spaces but never a NUL.
  state += relative + '\0' + type + ' ' +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + ' ' +
           std::to_string(static_cast<long long>(st.st_size)) + ' ' + stamp(st.st_ctim) + ' ' +
           stamp(st.st_mtim) + ' ' + std::to_string(st.st_mode) + '\n';
  if (!S_ISDIR(st.st_mode)) return;
  std::vector<std::string> names;
  // A folder that cannot be opened adds only its own line.
  if (DIR* d = ::opendir(path.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
  }
  // readdir gives no fixed order; sorting makes an unchanged tree give the same text.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) add_state(path / n, relative + "/" + n, state);
}

}  // namespace

std::string tree_state(const stdfs::path& folder) {
  std::string state;
  add_state(folder, ".", state);
  return state;
}

std::optional<OpenFile> file_open_under(const stdfs::path& folder) {
  std::error_code ec;
  // weakly_canonical resolves links, so the root matches the resolved paths that readlink of /proc
  // entries returns.
  const stdfs::path root = stdfs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  // The trailing slash keeps a sibling such as /a/bc from matching root /a/b.
  const std::string prefix = root.string() + "/";
  const pid_t self = ::getpid();
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  std::optional<OpenFile> found;
  while (!found) {
    const dirent* p = ::readdir(proc);
    if (p == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(p->d_name, &end, 10);
    // Only all-digit names under /proc are processes; this process itself is skipped.
    if (end == p->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    // A working folder inside it opens its files by relative names.
    char cwd[PATH_MAX];
    const std::string entry = std::string("/proc/") + p->d_name;
    // readlink adds no terminating NUL, so the returned length bounds every use of cwd.
    const ssize_t c = ::readlink((entry + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (c > 0 && (std::string_view(cwd, static_cast<std::size_t>(c)) == root.string() ||
                  std::string_view(cwd, static_cast<std::size_t>(c)).starts_with(prefix))) {
      found = OpenFile{static_cast<pid_t>(pid),
                       stdfs::path(std::string(cwd, static_cast<std::size_t>(c)))};
      break;
    }
    const std::string fds = entry + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (d == nullptr) continue;  // ended, or not ours to see
    while (const dirent* e = ::readdir(d)) {
      // Skips "." and ".." of the fd folder.
      if (e->d_name[0] == '.') continue;
      char target[PATH_MAX];
      const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string_view t(target, static_cast<std::size_t>(n));
      if (t.starts_with(prefix)) {
        found = OpenFile{static_cast<pid_t>(pid), stdfs::path(std::string(t))};
        break;
      }
    }
    ::closedir(d);
  }
  ::closedir(proc);
  return found;
}

bool is_mount_point(const stdfs::path& p) {
  struct statx sx {};
  // STATX_ATTR_MOUNT_ROOT counts only when the mask says the kernel filled it in; otherwise the
  // device comparison below decides.
  if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat here, parent;
  // A mount root lies on a different device than its parent.
  if (::lstat(p.c_str(), &here) != 0 || ::lstat((p / "..").c_str(), &parent) != 0) return false;
  return here.st_dev != parent.st_dev;
}

}  // namespace riapri::platform::fs
