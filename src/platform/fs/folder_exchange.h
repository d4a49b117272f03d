#pragma once

#include <filesystem>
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

// Gives every folder and entry under `destination` the owner of its
// counterpart under `source`, and every folder its mode and times, deepest
// first, so that a copied tree matches its source beyond file contents.
// Links are not followed. Throws platform::Error.
void copy_tree_metadata(const std::filesystem::path& source,
                        const std::filesystem::path& destination);

}  // namespace riapri::platform::fs
