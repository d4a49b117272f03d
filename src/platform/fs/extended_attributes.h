#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace riapri::platform::fs {

// What an entry holds beyond its owner, mode and times: its POSIX ACLs and
// its extended attributes, as `cp -a` keeps them.
struct ExtendedAttributes {
  // The access ACL when it says more than the mode does; the default ACL of
  // a folder when it has one (libacl's acl_t, freed with acl_free).
  std::shared_ptr<void> access_acl;
  std::shared_ptr<void> default_acl;
  // Name and value of each extended attribute kept: `user.*` always,
  // `trusted.*` and `security.*` when the process may read them (root).
  std::vector<std::pair<std::string, std::string>> attributes;

  bool empty() const { return !access_acl && !default_acl && attributes.empty(); }
};

// Reads the ACLs and extended attributes of the open file or folder `fd`
// (`path` names it in errors). What the file system does not support is
// simply absent. Throws platform::Error when they cannot be read.
ExtendedAttributes read_extended_attributes(int fd, bool folder, const std::filesystem::path& path);

// Gives the open file or folder `fd` the ACLs and extended attributes of
// `from`. An ACL that says no more than `mode` replaces one the entry took
// from its folder's default ACL, as `cp -a` does. Failing to keep an ACL or
// a `user.*` attribute throws platform::Error naming `path`; `trusted.*`
// and `security.*` are kept where the process may set them. Returns false
// when the entry is another user's and the process may not change it.
bool write_extended_attributes(int fd, bool folder, const ExtendedAttributes& from, mode_t mode,
                               const std::filesystem::path& path);

}  // namespace riapri::platform::fs
