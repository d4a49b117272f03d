#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace riapri::platform::fs {

// Swaps the host folders `a` and `b` in one step: at no moment is either name
// missing. Returns false, changing nothing, when the file system cannot swap
// (then the caller renames one after the other). Throws platform::Error for
// any other failure.
bool exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// Renames host entry `from` to `to` (never over an existing folder). Throws
// platform::Error.
void rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// "device:inode" of the host folder `p`, which survives renames; "" when it
// does not exist.
std::string folder_identity(const std::filesystem::path& p);

}  // namespace riapri::platform::fs

namespace riapri::platform::fs {

// What a folder tree holds, as a text that changes when any entry under it
// is added, removed, renamed, written or has its attributes changed: each
// entry's path, type, inode, size, and change and modification times. Links
// are not followed. Entries that vanish during the walk are passed over.
std::string tree_state(const std::filesystem::path& folder);

// A file under a folder that a process has open.
struct OpenFile {
  pid_t pid = 0;
  std::filesystem::path file;
};

// The first file under the host folder `folder` (at any depth), or the
// folder itself, that a process other than this one has open or works in
// (its current folder), as far as this process can see the others' open
// files (/proc); nullopt when none is seen.
std::optional<OpenFile> file_open_under(const std::filesystem::path& folder);

// True when the host folder `p` is the root of a mounted file system.
bool is_mount_point(const std::filesystem::path& p);

}  // namespace riapri::platform::fs
