#include "platform/fs/folder_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/host_error.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

// How many links one open may follow, as the kernel allows.
constexpr int kMaxLinks = 40;

std::mutex guarded_mutex;
std::vector<stdfs::path> guarded;  // the data folder as named and as resolved

bool below_guarded(const stdfs::path& p) {
  const std::lock_guard lock(guarded_mutex);
  for (const stdfs::path& g : guarded) {
    const auto [end, at] = std::mismatch(g.begin(), g.end(), p.begin(), p.end());
    if (end == g.end() && at != p.end()) return true;
  }
  return false;
}

Fd fail(int e) {
  errno = e;
  return Fd();
}

// Follows the link `name` of the folder `holder` (`logical` is where the
// path being opened places it), when it may be followed: see open_folder_path.
Fd follow(int holder, const std::string& name, const stdfs::path& logical, int& links);

// Walks `parts` from the folder `from` (reached as `at`). The last part is
// opened for reading and not followed when a link, unless `follow_last`.
Fd walk(Fd from, stdfs::path at, const std::vector<std::string>& parts, bool follow_last,
        int& links) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    const int flags = (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd next(openat(from.get(), part.c_str(), flags));
    if (!next.valid()) {
      const int e = errno;
      struct stat st {};
      if ((e != ELOOP && e != ENOTDIR) ||
          fstatat(from.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISLNK(st.st_mode)) {
        return fail(e);
      }
      if (last && !follow_last) return fail(ELOOP);
      next = follow(from.get(), part, at / part, links);
      if (!next.valid()) return next;
      if (last) {
        // Reopened for reading: the walk holds it as a path only.
        Fd readable(openat(next.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable.valid()) return readable;
        next = std::move(readable);
      }
    }
    from = std::move(next);
    at = (at / part).lexically_normal();
  }
  return from;
}

std::vector<std::string> parts_of(const stdfs::path& p) {
  std::vector<std::string> parts;
  for (const stdfs::path& part : p.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  return parts;
}

Fd follow(int holder, const std::string& name, const stdfs::path& logical, int& links) {
  if (below_guarded(logical) || ++links > kMaxLinks) return fail(ELOOP);
  struct stat link {
  }, held{}, again{};
  if (fstatat(holder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || fstat(holder, &held) != 0) {
    return Fd();
  }
  if (link.st_uid != 0 && link.st_uid != held.st_uid) return fail(ELOOP);
  std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
  const ssize_t n = readlinkat(holder, name.c_str(), target.data(), target.size());
  if (n < 0) return Fd();
  const bool cut = static_cast<std::size_t>(n) >= target.size();
  target.resize(static_cast<std::size_t>(n));
  // A link's text never changes: the same link still in place after the
  // read means the text read is the one checked.
  if (fstatat(holder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      again.st_ino != link.st_ino || again.st_dev != link.st_dev || !S_ISLNK(again.st_mode) ||
      cut) {
    return fail(ELOOP);
  }
  const stdfs::path to = stdfs::path(target).lexically_normal();
  if (to.is_absolute()) {
    Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return root;
    return walk(std::move(root), "/", parts_of(to), true, links);
  }
  Fd here(fcntl(holder, F_DUPFD_CLOEXEC, 0));
  if (!here.valid()) return here;
  // The link's own text may climb out of its folder ("../x"); the
  // walk climbs as the kernel would, from the folder holding the link.
  std::vector<std::string> parts;
  for (const stdfs::path& part : to) parts.push_back(part.string());
  return walk(std::move(here), logical.parent_path(), parts, true, links);
}

}  // namespace

void guard_data_folder(const stdfs::path& data_folder) {
  if (data_folder.empty()) {
    const std::lock_guard lock(guarded_mutex);
    guarded.clear();
    return;
  }
  const stdfs::path named = stdfs::absolute(data_folder).lexically_normal();
  std::error_code ec;
  const stdfs::path resolved = stdfs::weakly_canonical(named, ec);
  const std::lock_guard lock(guarded_mutex);
  guarded.clear();
  guarded.push_back(named);
  if (!ec && resolved != named) guarded.push_back(resolved);
}

Fd open_folder_path(const stdfs::path& path, bool follow_last) {
  std::error_code ec;
  const stdfs::path full = stdfs::absolute(path, ec).lexically_normal();
  if (ec) return fail(ec.value());
  Fd root(open("/", (full.has_relative_path() ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return root;
  int links = 0;
  return walk(std::move(root), "/", parts_of(full), follow_last, links);
}

HeldEntry hold_parent(const stdfs::path& path, std::string_view what) {
  stdfs::path full = stdfs::absolute(path).lexically_normal();
  if (!full.has_filename()) full = full.parent_path();
  HeldEntry held{open_folder_path(full.parent_path()), full.filename().string()};
  if (!held.folder.valid()) {
    if (errno == ELOOP) fail_link_in_the_way(what, full.parent_path());
    throw host_error(errno, what, path.string());
  }
  return held;
}

}  // namespace riapri::platform::fs
