#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_snapshot.h"
#include "platform/fs/file_system.h"

namespace riapri::platform::fs {

// Prefix and suffix of the temporary name a file or a whole copy is written
// under before it is renamed over its target. Entries so named are never
// copied and never match a directory lookup.
inline constexpr std::string_view kTempPrefix = ".~riapri-";
inline constexpr std::string_view kTempSuffix = ".tmp";

// The bytes copy_tree would copy from `source`: its regular files, links
// followed as the copy follows them. What cannot be read counts nothing;
// the links the copy would refuse are added to `refused` when given.
std::uint64_t copied_bytes(const std::filesystem::path& source,
                           std::vector<UncopyableLink>* refused = nullptr);

// True when `name` is one of our temporary names.
bool is_temp_name(std::string_view name);

// Copies the host tree `source` into `destination` (created when missing,
// its parent must exist), merging into what is there and replacing files
// whose names match without regard to case; a name that matches several
// entries of a destination folder is refused. As `cp -a` does, holes stay
// holes, owner, group, mode, times, POSIX ACLs, extended attributes and hard
// links within the tree are kept (the destination folder takes the
// source's). A link of the source is copied as its target's content, so
// that the copy holds the data and no link: a link whose target cannot be
// reached, or that loops back to a folder holding it, is refused with its
// path. No link of the destination is followed. Folders made for the copy
// take the group and group permissions of the folder they stand in until
// they take their source's. Each file goes through a temporary name, is synced, then
// renamed over its target. A file that vanishes meanwhile is left out.
// `snapshots`, when given, is asked before each file is copied. Throws
// platform::Error.
void copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
               const CopyProgress& progress, FileSnapshots* snapshots = nullptr);

// The entries (host paths) whose mode or times the copies made on this
// thread since the last call could not set, because another user owns
// them; they were left as they were, as `cp -a` leaves them. Emptied by the
// call.
std::vector<std::string> take_attribute_notes();

// Copies the host tree `source` to `destination` as one whole: the copy is
// built under a temporary name beside `destination` and takes its name only
// when complete. An existing `destination` is replaced by a copy that also
// keeps the entries only it held, in one rename. Temporary copies that an
// interrupted copy left beside `destination` are removed first; a failure
// removes this one's.
void copy_tree_whole(const std::filesystem::path& source, const std::filesystem::path& destination,
                     const CopyProgress& progress, FileSnapshots* snapshots = nullptr);

}  // namespace riapri::platform::fs
