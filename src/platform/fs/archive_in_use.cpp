#include "platform/fs/archive_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/fs/case_fold.h"
#include "platform/fs/folder_handle.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::fs {

namespace stdfs = std::filesystem;

namespace {

// SQLite's lock bytes (os_unix.c): PENDING, RESERVED and the SHARED range
// sit at 1 GiB, past any page it writes.
constexpr off_t kSqlitePendingByte = 0x40000000;
constexpr off_t kSqliteLockBytes = 2 + 510;
// The -shm's locks: eight slots from byte 120, then the "DMS" byte every
// open WAL connection keeps a shared lock on.
constexpr off_t kShmLockBase = 120;
constexpr off_t kShmLockBytes = 9;

// The process holding any lock on [start, start + length) of `path`, 0 when
// none does (or the file is missing). Only other processes' locks show.
pid_t lock_holder(const stdfs::path& path, off_t start, off_t length) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  pid_t holder = 0;
  if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    // A lock held through an open file description has no pid: -1.
    holder = probe.l_pid > 0 ? probe.l_pid : -1;
  }
  close(fd);
  return holder;
}

// The text of a fixed field of the lock file: up to the first NUL, blanks
// at the end dropped, anything unprintable shown as '?'.
std::string field_text(const char* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size && bytes[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    text += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The product's lock file records one 64-byte entry per user: 32 bytes of
// machine name, 32 of user name.
std::vector<ProductLockEntry> read_product_lock(const stdfs::path& path) {
  std::vector<ProductLockEntry> entries;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return entries;
  char record[64];
  // A handful of entries is what a lock file holds; a huge one is not read
  // whole.
  for (int i = 0; i < 255 && read(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
       ++i) {
    ProductLockEntry e{field_text(record, 32), field_text(record + 32, 32)};
    if (!e.machine.empty() || !e.user.empty()) entries.push_back(std::move(e));
  }
  close(fd);
  return entries;
}

// The entry of `folder` named `name` without regard to case, or "".
stdfs::path find_without_case(const stdfs::path& folder, const std::string& name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return {};
  stdfs::path found;
  while (const dirent* e = readdir(d)) {
    if (same_name(e->d_name, name)) {
      found = folder / e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

ArchiveUse probe_archive_use(const stdfs::path& archive) {
  ArchiveUse use;
  use.lock_pid = lock_holder(archive, kSqlitePendingByte, kSqliteLockBytes);
  use.locked = use.lock_pid != 0;
  stdfs::path shm = archive;
  shm += "-shm";
  use.wal_pid = lock_holder(shm, kShmLockBase, kShmLockBytes);
  use.wal_open = use.wal_pid != 0;
  const std::string ldb = archive.stem().string() + ".ldb";
  use.product_lock = find_without_case(archive.parent_path(), ldb);
  if (!use.product_lock.empty()) use.product_users = read_product_lock(use.product_lock);
  return use;
}

std::vector<HeldArchive> archives_in_use(const std::filesystem::path& folder) {
  std::vector<HeldArchive> held;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || fold_case(it->path().extension().string()) != ".mdb") {
      continue;
    }
    ArchiveUse use = probe_archive_use(it->path());
    if (use.in_use()) held.push_back({it->path(), std::move(use)});
  }
  return held;
}

std::string describe_archive_use(const ArchiveUse& use) {
  const auto by = [](const char* what, pid_t pid) {
    return pid > 0 ? fill_in(tr("{1} by process {2}"), {tr(what), std::to_string(pid)})
                   : std::string(tr(what));
  };
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (use.locked) add(by(tr_noop("locked"), use.lock_pid));
  if (use.wal_open) add(by(tr_noop("open in WAL mode"), use.wal_pid));
  if (!use.product_lock.empty()) {
    std::string part = tr("opened in the product");
    for (std::size_t i = 0; i < use.product_users.size(); ++i) {
      const auto& e = use.product_users[i];
      const std::string who =
          e.machine.empty() ? e.user : fill_in(tr("{1} on {2}"), {e.user, e.machine});
      part += (i == 0 ? fill_in(tr(" by {1}"), {who}) : ", " + who);
    }
    add(part);
  }
  return text;
}

void require_archive_free(const PathMap& paths, std::string_view windows_path) {
  const ArchiveUse use = probe_archive_use(paths.to_host(windows_path));
  if (!use.in_use()) return;
  throw Error(err::kPermissionDenied, fill_in(tr("Permission denied: '{1}' is in use ({2})"),
                                              {windows_path, describe_archive_use(use)}));
}

void require_own_archive(const PathMap& paths, std::string_view windows_path,
                         std::string_view source_windows_path) {
  const std::filesystem::path archive = paths.to_host(windows_path);
  struct stat st;
  if (lstat(archive.c_str(), &st) != 0) return;  // not there: the open says so
  if (S_ISLNK(st.st_mode)) fail_link_in_the_way("write into", std::string(windows_path));
  struct stat source;
  if (stat(paths.to_host(source_windows_path).c_str(), &source) == 0 &&
      source.st_dev == st.st_dev && source.st_ino == st.st_ino) {
    throw Error(err::kPathFileAccess, "Path/File access error: '" + std::string(windows_path) +
                                          "' is '" + std::string(source_windows_path) +
                                          "' under a second name: riapri never writes into it");
  }
}

}  // namespace riapri::platform::fs
