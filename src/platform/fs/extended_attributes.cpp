#include "platform/fs/extended_attributes.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/fs/host_error.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

[[noreturn]] void fail(int e, std::string_view what, const stdfs::path& path) {
  throw host_error(e, what, path.string(), err::kFileNotFound);
}

// The file system keeps no ACLs or extended attributes of this kind.
bool unsupported(int e) { return e == ENOTSUP || e == EOPNOTSUPP || e == ENODATA; }

// The entry belongs to another user: the process may not change it.
bool not_ours(int e) { return e == EPERM || e == EACCES; }

std::shared_ptr<void> hold(acl_t acl) {
  return std::shared_ptr<void>(acl, [](void* a) { acl_free(a); });
}

// A path that reaches the open entry `fd`, for the calls that take a path
// only (the default ACL of a folder).
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// True for the attributes copied: `user.*`, and as root `trusted.*` and
// `security.*`. The ACLs (`system.posix_acl_*`) go through libacl.
bool kept_name(std::string_view name, bool privileged) {
  if (name.starts_with("user.")) return true;
  return privileged && (name.starts_with("trusted.") || name.starts_with("security."));
}

std::vector<std::string> attribute_names(int fd, const stdfs::path& path) {
  std::string buffer;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (unsupported(errno)) return {};
      fail(errno, "read the attributes of", path);
    }
    if (size == 0) return {};
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t n = flistxattr(fd, buffer.data(), buffer.size());
    if (n >= 0) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) fail(errno, "read the attributes of", path);  // ERANGE: grew meanwhile
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < buffer.size();) {
    const std::size_t end = buffer.find('\0', at);
    names.emplace_back(buffer, at, (end == std::string::npos ? buffer.size() : end) - at);
    at = end == std::string::npos ? buffer.size() : end + 1;
  }
  return names;
}

}  // namespace

ExtendedAttributes read_extended_attributes(int fd, bool folder, const stdfs::path& path) {
  ExtendedAttributes out;
  const bool privileged = geteuid() == 0;
  for (const std::string& name : attribute_names(fd, path)) {
    if (!kept_name(name, privileged)) continue;
    std::string value;
    for (;;) {
      const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
      ssize_t n = -1;
      if (size >= 0) {
        value.resize(static_cast<std::size_t>(size));
        n = fgetxattr(fd, name.c_str(), value.data(), value.size());
      }
      if (n >= 0) {
        value.resize(static_cast<std::size_t>(n));
        out.attributes.emplace_back(name, std::move(value));
        break;
      }
      if (errno == ERANGE) continue;  // grew meanwhile
      if (errno == ENODATA) break;    // removed meanwhile
      fail(errno, "read the attribute " + name + " of", path);
    }
  }
  if (acl_extended_fd(fd) == 1) {
    if (acl_t acl = acl_get_fd(fd)) {
      out.access_acl = hold(acl);
    } else if (!unsupported(errno)) {
      fail(errno, "read the ACL of", path);
    }
  }
  if (folder) {
    if (acl_t acl = acl_get_file(fd_path(fd).c_str(), ACL_TYPE_DEFAULT)) {
      if (acl_entries(acl) > 0) {
        out.default_acl = hold(acl);
      } else {
        acl_free(acl);
      }
    } else if (!unsupported(errno)) {
      fail(errno, "read the ACL of", path);
    }
  }
  return out;
}

bool write_extended_attributes(int fd, bool folder, const ExtendedAttributes& from, mode_t mode,
                               const stdfs::path& path) {
  bool ours = true;
  // A kept attribute that cannot be set is lost to the copy: an error,
  // unless the process may not set it (trusted.*, security.* as a user) or
  // the entry is another user's.
  auto refused = [&](const std::string& name, int e) {
    if (not_ours(e)) {
      if (name.starts_with("user.")) ours = false;
      return;
    }
    if (name.starts_with("user.") || !unsupported(e))
      fail(e, "keep the attribute " + name + " of", path);
  };
  for (const auto& [name, value] : from.attributes) {
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) refused(name, errno);
  }
  // The ACLs: the source's, or the mode alone where the entry took an ACL
  // of its own from its folder.
  if (from.access_acl) {
    if (acl_set_fd(fd, static_cast<acl_t>(from.access_acl.get())) != 0) {
      if (!not_ours(errno)) fail(errno, "keep the ACL of", path);
      ours = false;
    }
  } else if (acl_extended_fd(fd) == 1) {
    const std::shared_ptr<void> plain = hold(acl_from_mode(mode & 0777));
    if (!plain || acl_set_fd(fd, static_cast<acl_t>(plain.get())) != 0) {
      if (!not_ours(errno)) fail(errno, "set the ACL of", path);
      ours = false;
    }
  }
  if (folder) {
    const std::string at = fd_path(fd);
    if (from.default_acl) {
      if (acl_set_file(at.c_str(), ACL_TYPE_DEFAULT, static_cast<acl_t>(from.default_acl.get())) !=
          0) {
        if (!not_ours(errno)) fail(errno, "keep the default ACL of", path);
        ours = false;
      }
    } else if (acl_t current = acl_get_file(at.c_str(), ACL_TYPE_DEFAULT)) {
      const bool has = acl_entries(current) > 0;
      acl_free(current);
      if (has && acl_delete_def_file(at.c_str()) != 0) {
        if (!not_ours(errno)) fail(errno, "set the default ACL of", path);
        ours = false;
      }
    }
  }
  return ours;
}

}  // namespace riapri::platform::fs
