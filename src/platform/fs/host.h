#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/archive_in_use.h"
#include "platform/fs/file_snapshot.h"
#include "platform/fs/folder_exchange.h"

namespace riapri::platform::fs {

// Called during a copy with the bytes copied so far and the bytes in all.
using CopyProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What an entry of the host is; `Unseen` when it could not be looked at for
// a reason other than its absence (a folder on the way that may not be
// searched, an I/O error).
enum class EntryType { Missing, File, Folder, Link, Other, Unseen };

// One entry of the host, as its own status says.
struct EntryStatus {
  EntryType type = EntryType::Missing;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // permission bits (07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::int64_t modified_ns = 0;  // modification time, ns since the epoch
  std::int64_t changed = 0;      // status change time, s since the epoch
  std::int64_t made = 0;         // birth time where the file system keeps one, else `changed`

  bool exists() const { return type != EntryType::Missing && type != EntryType::Unseen; }
  bool is_file() const { return type == EntryType::File; }
  bool is_folder() const { return type == EntryType::Folder; }
  bool is_link() const { return type == EntryType::Link; }
};

// A link that a copy refuses: its target cannot be reached, or it leads
// back to a folder that holds it (`loop`).
struct UncopyableLink {
  std::string path;    // host path of the link
  std::string target;  // as the link names it
  bool loop = false;
};

// The file system a host folder lives on.
struct SpaceInfo {
  std::uint64_t free = 0;  // bytes free to an unprivileged writer
  bool read_only = false;  // mounted read-only
};

// An entry that cannot be opened, and why (the system's reason).
struct UnreadableEntry {
  std::filesystem::path path;
  std::string reason;
};

// A whole file as read_file() reads it.
struct FileText {
  enum class Failure { None, CannotOpen, NotAFile, CannotRead, TooLarge };
  Failure failure = Failure::None;
  std::string text;  // when failure is None
};

// The operations on host paths (the settings file, the reports, the safety
// copies and the data folder as restore handles them), in the manner of an
// environment object: the program makes the real one, tests put a fake in
// its place. Failures throw platform::Error unless a function says
// otherwise.
class Host {
 public:
  virtual ~Host() = default;

  // The status of `path`; a link is followed only when `follow_links`.
  // Never throws: a missing entry is EntryType::Missing.
  virtual EntryStatus status(const std::filesystem::path& path, bool follow_links = false) = 0;

  // True when this process may read (or write, when `write`) `path`, as the
  // kernel decides for its real user.
  virtual bool may_access(const std::filesystem::path& path, bool write) = 0;

  // The names in the folder `folder`, "." and ".." left out, in the order
  // the folder gives them; nullopt when it cannot be read.
  virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) = 0;

  // The target a link names ("" when `path` is no link).
  virtual std::string link_target(const std::filesystem::path& path) = 0;

  // The whole content of the regular file `path`, read without waiting on
  // whatever else is in its place; or why it could not be read. Never
  // throws.
  virtual FileText read_file(const std::filesystem::path& path, std::uint64_t limit) = 0;

  // The bytes `count` bytes at `offset` of the regular file `path`; fewer
  // (or none) where the file ends or cannot be read.
  virtual std::string read_bytes(const std::filesystem::path& path, std::uint64_t offset,
                                 std::size_t count) = 0;

  // Writes `bytes` as the whole content of `path`: under a temporary name in
  // the same folder, synced, then renamed over the target, so a crash leaves
  // the old file or the new one. The file takes its folder's group, and the
  // group may rewrite it where it may write the folder. Failures are named
  // after `shown` (the path as the caller knows it; `path` when empty).
  virtual void replace_file(const std::filesystem::path& path, std::string_view bytes,
                            std::string_view shown = {}) = 0;

  // Removes the file or link `path`; a missing one is no error. Returns
  // false when it stays.
  virtual bool remove_file(const std::filesystem::path& path) = 0;

  // The space of the file system that holds `folder`; nullopt when it
  // cannot be told.
  virtual std::optional<SpaceInfo> space(const std::filesystem::path& folder) = 0;

  // The bytes a copy of `folder` holds: its regular files, links followed
  // as the copies follow them; what cannot be read counts nothing.
  virtual std::uint64_t tree_bytes(const std::filesystem::path& folder) = 0;

  // The links under `folder` that a copy of it refuses (see copy_tree).
  virtual std::vector<UncopyableLink> uncopyable_links(const std::filesystem::path& folder) = 0;

  // Every entry under `folder` (at any depth, links not followed) that is
  // neither a file, a folder nor a link. Throws platform::Error when the
  // tree cannot be read.
  virtual std::vector<std::filesystem::path> odd_entries(const std::filesystem::path& folder) = 0;

  // Makes the folder `path` for work in progress: the owner and the group
  // of its parent, with the parent's group permissions, may use it (see
  // share_with_group); its parent must exist and be no link. Returns false,
  // making nothing, when an entry of that name exists.
  virtual bool make_folder(const std::filesystem::path& path) = 0;

  // Renames `from` to `to`, never over an existing folder.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Swaps the folders `a` and `b` in one step. Returns false, changing
  // nothing, when the file system cannot swap.
  virtual bool exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) = 0;

  // Removes `path` with all it holds, never following a link. Returns
  // false when something stays.
  virtual bool remove_tree(const std::filesystem::path& path) = 0;

  // Removes the folder `path` when it is empty; false when it stays.
  virtual bool remove_empty_folder(const std::filesystem::path& path) = 0;

  // "device:inode" of the folder `path`, "" when it does not exist.
  virtual std::string folder_identity(const std::filesystem::path& path) = 0;

  // True when the folder `path` is the root of a mounted file system.
  virtual bool is_mount_point(const std::filesystem::path& path) = 0;

  // Copies the tree `source` into `destination` as `cp -a` does (see
  // tree_copy.h).
  virtual void copy_tree(const std::filesystem::path& source,
                         const std::filesystem::path& destination,
                         const CopyProgress& progress) = 0;

  // A text that changes when anything under `folder` changes (tree_state).
  virtual std::string tree_state(const std::filesystem::path& folder) = 0;

  // The archives under `folder` that another program holds.
  virtual std::vector<HeldArchive> archives_in_use(const std::filesystem::path& folder) = 0;

  // A file under `folder` that another process has open, if one is seen.
  virtual std::optional<OpenFile> file_open_under(const std::filesystem::path& folder) = 0;

  // Why this process cannot make a file in the folder `folder`, found by
  // making a file of a temporary name there and removing it again (the
  // folder's times put back where this process may set them); "" when it
  // can. A file system mounted read-only is named as such. Never throws.
  virtual std::string write_refusal(const std::filesystem::path& folder) = 0;

  // The first entry under `folder` (at any depth) that this process cannot
  // open as a copy of the tree opens it: a file (or a link's target) opened
  // for reading, a folder listed. nullopt when every one opens; otherwise
  // the entry and why. Never throws.
  virtual std::optional<UnreadableEntry> unreadable_entry(const std::filesystem::path& folder) = 0;
};

// The host this process runs on.
std::unique_ptr<Host> make_host();

}  // namespace riapri::platform::fs
