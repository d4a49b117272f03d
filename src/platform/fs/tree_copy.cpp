// Longer than most files on purpose: the writing of a walked tree
// (tree_walk.cpp walks it) and the two copies built on it, which share the
// writer, its temporaries and the rules for what is in the way.

#include "platform/fs/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fs/case_fold.h"
#include "platform/fs/counted_sync.h"
#include "platform/fs/extended_attributes.h"
#include "platform/fs/file_copier.h"
#include "platform/fs/folder_handle.h"
#include "platform/fs/folder_path.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_walk.h"
#include "platform/os/stop_request.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

using tree::fail;
using tree::Identity;
using tree::identity;
using tree::SourceEntry;
using tree::SourceFolder;
using tree::walk_source;

// A folder of the destination, open, with its place below the destination
// and, once asked for, the names it held when the copy reached it, keyed by
// their folded spelling.
struct DestFolder {
  OpenFolder open;
  bool created = false;
  std::vector<std::string> rel;
  std::optional<std::unordered_map<std::string, std::vector<std::string>>> names;
};

Error name_clash(const stdfs::path& folder, const std::string& name,
                 const std::vector<std::string>& matches) {
  std::string list;
  for (const std::string& m : matches) list += (list.empty() ? "'" : ", '") + m + "'";
  return Error(err::kPathFileAccess, "Path/File access error: '" + name + "' matches " + list +
                                         " in '" + folder.string() +
                                         "', names that differ only in case");
}

// Removes the temporaries that an earlier copy into `folder` left when it
// was killed before renaming them: nothing else would, and a file since
// gone from the source, or a long name, would not be written again.
void remove_stale_temporaries(const OpenFolder& folder) {
  for (const std::string& name : list_folder(folder.fd->get(), folder.path)) {
    if (is_temp_name(name)) remove_tree_at(folder.fd->get(), name, folder.path / name);
  }
}

// Checks that the existing entry `name` of `dir` is a folder, not a link or
// a file in its way.
void expect_folder(int dir, const std::string& name, const stdfs::path& path) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail(errno, "make folder", path);
  if (S_ISLNK(st.st_mode)) fail_link_in_the_way("copy into", path);
  if (!S_ISDIR(st.st_mode)) {
    throw Error(err::kPathFileAccess, "Path/File access error: cannot make folder '" +
                                          path.string() + "', a file of that name is in the way");
  }
}

Fd open_existing_folder(int dir, const std::string& name, const stdfs::path& path) {
  Fd fd = open_folder_at(dir, name);
  if (!fd.valid()) {
    if (errno == ELOOP) fail_link_in_the_way("copy into", path);
    fail(errno, "make folder", path);
  }
  return fd;
}

// Writes a walked source tree into an open destination folder.
class TreeWriter {
 public:
  // With `keep_existing`, only what the destination lacks is copied: an
  // entry of the same name is left as it is.
  TreeWriter(FileCopier& copier, FileSnapshots* snapshots, bool keep_existing)
      : copier_(copier), snapshots_(snapshots), keep_existing_(keep_existing) {}

  // The destination folder itself takes the attributes of the source's.
  void take_root_attributes(const SourceFolder& root) {
    finishes_.push_back(Finish{{}, root.st, &root.extended});
  }

  void copy(const SourceFolder& source, DestFolder& dest) {
    std::set<std::string> handled;  // copied along with a snapshot, or left out
    for (const SourceEntry& e : source.entries) {
      if (handled.count(e.name) != 0) {
        if (S_ISREG(e.st.st_mode)) copier_.skip(static_cast<std::uint64_t>(e.st.st_size));
        continue;
      }
      copy_entry(source, e, dest, handled);
    }
    for (const SourceFolder& sub : source.folders) copy_folder(sub, dest);
  }

  // Gives the folders written their source's owner, mode and times, deepest
  // first: last, since every entry made or renamed in a folder moves its
  // times, and a folder without write permission could take no entry.
  void finish(const OpenFolder& root) {
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
      std::shared_ptr<Fd> fd = root.fd;
      stdfs::path path = root.path;
      for (const std::string& name : it->rel) {
        path /= name;
        fd = std::make_shared<Fd>(open_existing_folder(fd->get(), name, path));
      }
      copy_attributes(fd->get(), it->st, path, it->extended);
    }
  }

 private:
  struct Finish {
    std::vector<std::string> rel;
    struct stat st;
    const ExtendedAttributes* extended;
  };

  // Where the copy put the first name of a file with several.
  struct FirstName {
    OpenFolder folder;
    std::string name;
  };

  // Every file and link of the copy starts here.
  void copy_entry(const SourceFolder& source, const SourceEntry& e, DestFolder& dest,
                  std::set<std::string>& handled) {
    os::stop_point();  // a stop requested meanwhile ends the copy here
    const std::optional<std::string> existing = existing_name(dest, e.name);
    if (keep_existing_ && existing) return;
    const std::string name = existing.value_or(e.name);
    const stdfs::path from = source.path / e.name;
    // A second name of a file already copied becomes a second name of its
    // copy, as `cp -a` keeps hard links within the tree.
    const bool linked = !e.through_link && e.st.st_nlink > 1;
    if (linked) {
      const auto first = first_names_.find(identity(e.st));
      if (first != first_names_.end() &&
          copier_.copy_hard_link(first->second.folder, first->second.name, dest.open, name)) {
        copier_.skip(static_cast<std::uint64_t>(e.st.st_size));
        add_name(dest, name);
        return;
      }
    }
    // The file stays open until its snapshot is let go: closing it sooner
    // would drop the locks the snapshot holds on it.
    const std::optional<FileCopier::Source> file = copier_.open_source(from, e.st, e.through_link);
    if (!file) return;
    const std::unique_ptr<FileSnapshot> snapshot =
        snapshots_ ? snapshots_->take(from, file->fd.get()) : nullptr;
    if (snapshot && snapshot->leave_file_out) {
      copier_.skip(static_cast<std::uint64_t>(e.st.st_size));
      return;
    }
    copier_.copy_open(*file, from, dest.open, name);
    add_name(dest, name);
    if (linked) first_names_.emplace(identity(file->st), FirstName{dest.open, name});
    if (!snapshot) return;
    for (const std::string& along : snapshot->copy_along) {
      if (!handled.insert(along).second) continue;
      const auto it = std::find_if(source.entries.begin(), source.entries.end(),
                                   [&](const SourceEntry& s) { return s.name == along; });
      SourceEntry companion{along, {}};
      if (it != source.entries.end()) {
        companion = *it;
      } else if (lstat((source.path / along).c_str(), &companion.st) != 0 ||
                 !S_ISREG(companion.st.st_mode)) {
        continue;  // not there (it appeared after the walk, or never)
      }
      const std::string to = existing_name(dest, along).value_or(along);
      if (copier_.copy_file(source.path / along, companion.st, dest.open, to)) add_name(dest, to);
    }
    handled.insert(snapshot->leave_out.begin(), snapshot->leave_out.end());
  }

  void copy_folder(const SourceFolder& sub, DestFolder& dest) {
    const int dir = dest.open.fd->get();
    const std::optional<std::string> existing = existing_name(dest, sub.name);
    const std::string name = existing.value_or(sub.name);
    const stdfs::path path = dest.open.path / name;
    bool created = false;
    if (!existing) {
      // Kept to the owner and the group until its content is in; it takes
      // the source's mode last.
      if (mkdirat(dir, name.c_str(), 0700) == 0) {
        created = true;
      } else if (errno != EEXIST) {
        fail(errno, "make folder", path);
      }
    }
    if (!created) expect_folder(dir, name, path);
    DestFolder child{OpenFolder{std::make_shared<Fd>(open_existing_folder(dir, name, path)), path},
                     created, dest.rel, std::nullopt};
    if (created) share_with_group(child.open.fd->get(), dir, path);
    child.rel.push_back(name);
    if (!created) remove_stale_temporaries(child.open);
    add_name(dest, name);
    if (created || !keep_existing_) finishes_.push_back(Finish{child.rel, sub.st, &sub.extended});
    copy(sub, child);
  }

  // The entry of `dest` that `name` lands on, when there is one: an entry
  // of the same name in another case keeps its spelling, as on Windows.
  std::optional<std::string> existing_name(DestFolder& dest, const std::string& name) {
    if (dest.created) return std::nullopt;
    if (!dest.names) {
      dest.names.emplace();
      for (std::string& n : list_folder(dest.open.fd->get(), dest.open.path)) {
        if (!is_temp_name(n)) (*dest.names)[fold_case(n)].push_back(std::move(n));
      }
    }
    const auto it = dest.names->find(fold_case(name));
    if (it == dest.names->end()) return std::nullopt;
    if (it->second.size() > 1) throw name_clash(dest.open.path, name, it->second);
    return it->second.front();
  }

  static void add_name(DestFolder& dest, const std::string& name) {
    if (!dest.names) return;
    std::vector<std::string>& spellings = (*dest.names)[fold_case(name)];
    if (std::find(spellings.begin(), spellings.end(), name) == spellings.end()) {
      spellings.push_back(name);
    }
  }

  FileCopier& copier_;
  FileSnapshots* snapshots_;
  bool keep_existing_;
  std::vector<Finish> finishes_;
  std::map<Identity, FirstName> first_names_;
};

// The folder the copy is made in, never reached through a link in its own
// place: the copy would land wherever the link leads.
Fd open_parent(const stdfs::path& destination) {
  const stdfs::path parent = destination.parent_path();
  Fd fd = open_folder_path(parent.empty() ? "." : parent);
  if (!fd.valid()) {
    if (errno == ELOOP) fail_link_in_the_way("make the copy in", parent);
    fail(errno, "make folder", destination);
  }
  return fd;
}

// Copies `source` into `dest` and puts every finished file in place, also
// those finished before a failure.
void copy_and_settle(TreeWriter& writer, FileCopier& copier, const SourceFolder& source,
                     DestFolder& dest) {
  try {
    writer.copy(source, dest);
    copier.settle_all();
  } catch (...) {
    copier.settle_quietly();
    throw;
  }
}

// Puts the renames into `dest` and the folders' attributes on disk.
void sync_tree(FileCopier& copier, const OpenFolder& dest) {
  copier.note_folder(dest);
  copier.sync_renames();
  if (counted_fsync(dest.fd->get()) != 0) fail(errno, "write", dest.path);
}

}  // namespace

bool is_temp_name(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
         name.ends_with(kTempSuffix);
}

void copy_tree(const stdfs::path& source, const stdfs::path& destination,
               const CopyProgress& progress, FileSnapshots* snapshots) {
  std::uint64_t total = 0;
  const SourceFolder root = walk_source(source, destination, total);

  const Fd parent = open_parent(destination);
  const std::string name = destination.filename().string();
  bool created = mkdirat(parent.get(), name.c_str(), 0700) == 0;
  if (!created) {
    if (errno != EEXIST) fail(errno, "make folder", destination);
    expect_folder(parent.get(), name, destination);
  }
  DestFolder dest{
      OpenFolder{std::make_shared<Fd>(open_existing_folder(parent.get(), name, destination)),
                 destination},
      created,
      {},
      std::nullopt};
  if (created) share_with_group(dest.open.fd->get(), parent.get(), destination);
  if (!created) remove_stale_temporaries(dest.open);
  FileCopier copier(total, progress);
  TreeWriter writer(copier, snapshots, false);
  writer.take_root_attributes(root);
  try {
    copy_and_settle(writer, copier, root, dest);
  } catch (...) {
    // What was made stays: with its owners and modes, not private to us.
    try {
      writer.finish(dest.open);
    } catch (const Error&) {
    }
    throw;
  }
  writer.finish(dest.open);
  sync_tree(copier, dest.open);
}

void copy_tree_whole(const stdfs::path& source, const stdfs::path& destination,
                     const CopyProgress& progress, FileSnapshots* snapshots) {
  std::uint64_t total = 0;
  const SourceFolder root = walk_source(source, destination, total);

  const Fd parent = open_parent(destination);
  const stdfs::path parent_path = destination.parent_path();
  // What an interrupted copy left beside the destination goes first.
  for (const std::string& n : list_folder(parent.get(), parent_path)) {
    if (is_temp_name(n)) remove_tree_at(parent.get(), n, parent_path / n);
  }
  const std::string name = destination.filename().string();
  bool existing = false;
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) fail_link_in_the_way("make the copy", destination);
    expect_folder(parent.get(), name, destination);
    existing = true;
  } else if (errno != ENOENT) {
    fail(errno, "make folder", destination);
  }

  std::string temp = std::string(kTempPrefix) + name + std::string(kTempSuffix);
  if (temp.size() > 255) temp = std::string(kTempPrefix) + "copy" + std::string(kTempSuffix);
  const stdfs::path temp_path = parent_path / temp;
  if (mkdirat(parent.get(), temp.c_str(), 0700) != 0) fail(errno, "make folder", temp_path);
  try {
    DestFolder dest{
        OpenFolder{std::make_shared<Fd>(open_existing_folder(parent.get(), temp, temp_path)),
                   temp_path},
        true,
        {},
        std::nullopt};
    // Any member of the group may remove it when this copy is killed.
    share_with_group(dest.open.fd->get(), parent.get(), temp_path);
    FileCopier copier(total, progress);
    TreeWriter writer(copier, snapshots, false);
    writer.take_root_attributes(root);
    copy_and_settle(writer, copier, root, dest);
    if (existing) {
      // The entries only the earlier copy holds stay, as a merge would
      // keep them.
      std::uint64_t unused = 0;
      const SourceFolder old = walk_source(destination, temp_path, unused);
      const CopyProgress none;
      FileCopier kept(0, none);
      TreeWriter keeper(kept, nullptr, true);
      DestFolder into{dest.open, false, {}, std::nullopt};
      copy_and_settle(keeper, kept, old, into);
      keeper.finish(dest.open);
      kept.sync_renames();
    }
    writer.finish(dest.open);
    sync_tree(copier, dest.open);
  } catch (...) {
    try {
      remove_tree_at(parent.get(), temp, temp_path);
    } catch (const Error&) {
      // The next copy removes it.
    }
    throw;
  }

  if (existing) {
    if (renameat2(parent.get(), temp.c_str(), parent.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
      // No exchange on this file system: the earlier copy steps aside first.
      const std::string old = std::string(kTempPrefix) + name + ".old" + std::string(kTempSuffix);
      if (renameat(parent.get(), name.c_str(), parent.get(), old.c_str()) != 0) {
        fail(errno, "replace", destination);
      }
      if (renameat(parent.get(), temp.c_str(), parent.get(), name.c_str()) != 0) {
        const int e = errno;
        renameat(parent.get(), old.c_str(), parent.get(), name.c_str());
        fail(e, "replace", destination);
      }
      temp = old;
    }
    // The earlier copy, now under the temporary name; what stays of it is
    // removed by the next copy.
    try {
      remove_tree_at(parent.get(), temp, parent_path / temp);
    } catch (const Error&) {
    }
  } else {
    int r = renameat2(parent.get(), temp.c_str(), parent.get(), name.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      r = renameat(parent.get(), temp.c_str(), parent.get(), name.c_str());
    }
    if (r != 0) {
      const int e = errno;
      try {
        remove_tree_at(parent.get(), temp, temp_path);
      } catch (const Error&) {
      }
      fail(e, "make folder", destination);
    }
  }
  counted_fsync(parent.get());
}

}  // namespace riapri::platform::fs
