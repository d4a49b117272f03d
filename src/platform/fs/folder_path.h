#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/folder_handle.h"

namespace riapri::platform::fs {

// Names the installation's data folder. Below it no link is ever followed
// on the way to a folder, whoever made it; the folder itself may be a link
// (see open_folder_path). Called whenever the installation is settled; an
// empty path guards none.
void guard_data_folder(const std::filesystem::path& data_folder);

// Opens the folder `path` (absolute, or relative to the working folder) one
// component at a time from the root, each with O_NOFOLLOW, so that no entry
// swapped for a link while it is walked can send the open elsewhere:
// - a link in the last component's place is never followed (ELOOP), as
//   open_folder_at has it;
// - a link on the way below the guarded data folder is refused (ELOOP);
// - any other link on the way is followed only when root or the owner of the
//   folder holding it made it, as the kernel's protected_symlinks rule has it
//   for shared folders; one made by another account gives ELOOP.
// With `follow_last`, a link in the last component's place is followed by
// the same rule as one on the way. Returns an invalid Fd with errno set on
// failure.
Fd open_folder_path(const std::filesystem::path& path, bool follow_last = false);

// The folder holding `path`, opened by open_folder_path, and the name of
// `path` in it. Throws platform::Error naming `path` for `what` (the verb of
// the failing work, as host_error takes it); a link in the way is named so.
struct HeldEntry {
  Fd folder;
  std::string name;
};
HeldEntry hold_parent(const std::filesystem::path& path, std::string_view what);

}  // namespace riapri::platform::fs
