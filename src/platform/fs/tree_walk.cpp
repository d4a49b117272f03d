#include "platform/fs/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/fs/folder_handle.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {
namespace tree {
namespace {

std::string link_target(int dir, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlinkat(dir, name.c_str(), target.data(), target.size());
  target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return target;
}

Error link_error(const UncopyableLink& link) {
  return Error(err::kPathFileAccess, "Path/File access error: cannot copy the link '" + link.path +
                                         "' (to '" + link.target + "'): " +
                                         (link.loop ? "it leads back to a folder that holds it"
                                                    : "its target cannot be reached"));
}

// Lists the source tree. A link below the root stands for its target: a
// link to a file is listed as that file, a link to a folder as that folder,
// so that the copy holds the data and no link. A link whose target cannot
// be reached, or that leads to a folder holding the link itself (a loop),
// is refused with its path; one to a special file is left out as special
// files are. Our temporaries are left out, and so is whatever vanishes
// during the walk. With `counting`, nothing is refused: what cannot be
// copied counts nothing.
class Walker {
 public:
  // With `counting`, the links a copy refuses are passed over, and listed
  // in `refused` when given.
  explicit Walker(bool counting = false, std::vector<UncopyableLink>* refused = nullptr)
      : counting_(counting), refused_(refused) {}

  std::uint64_t total_bytes = 0;

  // Lists `folder`; the root (`follow`) may be reached through a link.
  void walk(SourceFolder& folder, bool follow = false) {
    Fd fd = follow || folder.through_link
                ? Fd(open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                : open_folder_at(AT_FDCWD, folder.path.string());
    if (!fd.valid()) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return;  // gone or replaced
      if (counting_) return;
      fail(errno, "read folder", folder.path);
    }
    struct stat now;
    if (fstat(fd.get(), &now) != 0) fail(errno, "read folder", folder.path);
    if (follow) {
      folder.st = now;
      ancestors_ = ancestors_of(fd.get());
    } else if (identity(now) != identity(folder.st)) {
      // Replaced since it was listed: what is there now is walked, if it
      // is no loop.
      if (on_path(now)) {
        refuse(AT_FDCWD, folder.path.string(), folder.path, true);
        return;
      }
      folder.st = now;
    }
    if (!counting_) folder.extended = read_extended_attributes(fd.get(), true, folder.path);
    path_.push_back(identity(now));
    std::vector<std::string> names = list_folder(fd.get(), folder.path);
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      if (is_temp_name(name)) continue;
      struct stat st;
      if (fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        fail(errno, "read", folder.path / name, err::kFileNotFound);
      }
      bool through_link = false;
      if (S_ISLNK(st.st_mode)) {
        through_link = true;
        if (fstatat(fd.get(), name.c_str(), &st, 0) != 0) {
          refuse(fd.get(), name, folder.path / name, false);
          continue;
        }
        if (S_ISDIR(st.st_mode) && on_path(st)) {
          refuse(fd.get(), name, folder.path / name, true);
          continue;
        }
      }
      if (S_ISDIR(st.st_mode)) {
        SourceFolder sub{folder.path / name, std::move(name), st, {}, {}, through_link, {}};
        folder.folders.push_back(std::move(sub));
      } else if (S_ISREG(st.st_mode)) {
        total_bytes += static_cast<std::uint64_t>(st.st_size);
        folder.entries.push_back(SourceEntry{std::move(name), st, through_link});
      }
    }
    fd = Fd();
    for (SourceFolder& sub : folder.folders) walk(sub);
    path_.pop_back();
  }

 private:
  // The folders above the open folder `fd`, up to the root of the host.
  static std::vector<Identity> ancestors_of(int fd) {
    std::vector<Identity> above;
    Fd at(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    struct stat here;
    if (!at.valid() || fstat(at.get(), &here) != 0) return above;
    for (int depth = 0; depth < 4096; ++depth) {
      Fd up(openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      struct stat st;
      if (!up.valid() || fstat(up.get(), &st) != 0 || identity(st) == identity(here)) break;
      above.push_back(identity(st));
      at = std::move(up);
      here = st;
    }
    return above;
  }

  // True when `st` is a folder the walk is inside of, or one above the root.
  bool on_path(const struct stat& st) const {
    const Identity id = identity(st);
    return std::find(path_.begin(), path_.end(), id) != path_.end() ||
           std::find(ancestors_.begin(), ancestors_.end(), id) != ancestors_.end();
  }

  // The link `name` of `dir` (its host path `path`) is no copy's to make:
  // an error, or when counting, a note.
  void refuse(int dir, const std::string& name, const stdfs::path& path, bool loop) {
    const UncopyableLink link{path.string(), link_target(dir, name), loop};
    if (!counting_) throw link_error(link);
    if (refused_ != nullptr) refused_->push_back(link);
  }

  bool counting_;
  std::vector<UncopyableLink>* refused_;
  std::vector<Identity> path_;
  std::vector<Identity> ancestors_;
};

// True when `inner` is `outer` or lies inside it.
bool inside(const stdfs::path& inner, const stdfs::path& outer) {
  std::error_code ec;
  const stdfs::path a = stdfs::weakly_canonical(inner, ec);
  if (ec) return false;
  const stdfs::path b = stdfs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

// Walks the source root after the checks every copy makes.
SourceFolder walk_source(const stdfs::path& source, const stdfs::path& destination,
                         std::uint64_t& total) {
  SourceFolder root{source, "", {}, {}, {}, false, {}};
  if (stat(source.c_str(), &root.st) != 0) fail(errno, "find folder", source);
  if (!S_ISDIR(root.st.st_mode)) fail(ENOTDIR, "find folder", source);
  if (inside(destination, source)) {
    throw Error(err::kPathFileAccess, "Path/File access error: cannot copy '" + source.string() +
                                          "' into itself ('" + destination.string() + "')");
  }
  Walker walker;
  walker.walk(root, true);
  total = walker.total_bytes;
  return root;
}

}  // namespace tree

namespace stdfs = std::filesystem;
using tree::SourceFolder;
using tree::Walker;

std::uint64_t copied_bytes(const stdfs::path& source, std::vector<UncopyableLink>* refused) {
  SourceFolder root{source, "", {}, {}, {}, false, {}};
  Walker walker(true, refused);
  try {
    walker.walk(root, true);
  } catch (const Error&) {
    // A folder that cannot be read counts what was seen before it.
  }
  return walker.total_bytes;
}

}  // namespace riapri::platform::fs
