#include "platform/fs/folder_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {

namespace stdfs = std::filesystem;

bool exchange_folders(const stdfs::path& a, const stdfs::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
  throw host_error(errno, "exchange", a.string() + " and " + b.string());
}

void rename_entry(const stdfs::path& from, const stdfs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EINVAL || errno == ENOSYS) {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) throw host_error(EEXIST, "rename", from.string());
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
  }
  throw host_error(errno, "rename", from.string());
}

std::string folder_identity(const stdfs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return "";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

namespace {

void apply(const stdfs::path& source, const stdfs::path& destination) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) throw host_error(errno, "read", source.string());
  if (::lchown(destination.c_str(), st.st_uid, st.st_gid) != 0 && errno != EPERM) {
    throw host_error(errno, "set the owner of", destination.string());
  }
  if (!S_ISDIR(st.st_mode)) return;
  if (::chmod(destination.c_str(), st.st_mode & 07777) != 0) {
    throw host_error(errno, "set the mode of", destination.string());
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw host_error(errno, "set the times of", destination.string());
  }
}

}  // namespace

void copy_tree_metadata(const stdfs::path& source, const stdfs::path& destination) {
  std::vector<stdfs::path> folders;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(source, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (is_temp_name(it->path().filename().string())) {
      // Never copied: nothing to match.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const stdfs::path relative = it->path().lexically_relative(source);
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(relative);
    } else {
      apply(it->path(), destination / relative);
    }
  }
  if (ec) throw host_error(ec.value(), "list", source.string());
  // Deepest first: a folder's times are set after everything inside it.
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) apply(source / *f, destination / *f);
  apply(source, destination);
}

}  // namespace riapri::platform::fs
