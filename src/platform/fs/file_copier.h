#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/extended_attributes.h"
#include "platform/fs/file_system.h"
#include "platform/fs/folder_handle.h"

namespace riapri::platform::fs {

// A folder of the destination, open, and its host path for messages.
struct OpenFolder {
  std::shared_ptr<Fd> fd;
  std::filesystem::path path;
};

// Gives the open file or folder `fd` the owner, group, mode and times of
// `st`, as `cp -a` does: owner and group where the process may set them
// (the set-id bits are dropped when it may not). What already matches is
// left alone. A mode or times the process may not set on an entry another
// user owns are left as they are and the entry noted (take_attribute_notes);
// any other failure throws platform::Error naming `path`. `extended`, when
// given, adds the ACLs and extended attributes (see extended_attributes.h).
void copy_attributes(int fd, const struct stat& st, const std::filesystem::path& path,
                     const ExtendedAttributes* extended = nullptr);

// Copies files into open destination folders. Each goes to a
// temporary name in its folder first; finished files wait in a batch that
// is synced (one syncfs per file system) and then renamed over their
// targets, so that a crash never leaves a half-written file under a real
// name. Nothing waiting holds an open file, and the batch holds at most as
// many folders as RLIMIT_NOFILE leaves room for.
class FileCopier {
 public:
  FileCopier(std::uint64_t total, const CopyProgress& progress);
  FileCopier(const FileCopier&) = delete;
  FileCopier& operator=(const FileCopier&) = delete;
  // Temporaries never renamed go away (a failure midway).
  ~FileCopier();

  // A regular file of the source, open for reading.
  struct Source {
    Fd fd;
    struct stat st {};
  };

  // Opens the regular file `source` (as the walk saw it: `walked`), through
  // a link only when `through_link` (the walk found a link to a file there).
  // Returns nothing, its bytes counted as done, when it is no longer there
  // or no longer a regular file.
  std::optional<Source> open_source(const std::filesystem::path& source, const struct stat& walked,
                                    bool through_link = false);

  // Copies the open file `file` (named `source`) to `name` in `folder`,
  // keeping holes, owner, mode, times, ACLs and extended attributes.
  void copy_open(const Source& file, const std::filesystem::path& source, const OpenFolder& folder,
                 const std::string& name);

  // open_source, then copy_open. Returns false when the file is gone.
  bool copy_file(const std::filesystem::path& source, const struct stat& walked,
                 const OpenFolder& folder, const std::string& name);

  // Makes `name` in `folder` a second name of the file copied earlier to
  // `first` in `first_folder`, as a hard link of the source was. Returns
  // false, making nothing, when the file system refuses the link.
  bool copy_hard_link(const OpenFolder& first_folder, const std::string& first,
                      const OpenFolder& folder, const std::string& name);

  // Counts `bytes` of a file left out as done, for the progress.
  void skip(std::uint64_t bytes);

  // Syncs and renames everything waiting.
  void settle_all();
  // After a failure: puts in place what was copied whole, so that what was
  // done stays done.
  void settle_quietly() noexcept;
  // Puts the renames on disk: one sync of each file system written to.
  void sync_renames();
  // Counts `folder`'s file system among those written to.
  void note_folder(const OpenFolder& folder);

 private:
  struct Pending {
    OpenFolder folder;
    std::string temp;
    std::string target;
    std::uint64_t size = 0;
  };

  std::string temp_name_for(const OpenFolder& folder, const std::string& name);
  Fd create_temp(const OpenFolder& folder, const std::string& temp);
  void copy_data(int in, int out, const std::filesystem::path& source,
                 const std::filesystem::path& temp);
  std::uint64_t copy_range(int in, int out, off_t from, off_t to,
                           const std::filesystem::path& source, const std::filesystem::path& temp);
  void advance(std::uint64_t bytes);
  void report();
  void settle(bool quietly);

  std::uint64_t done_ = 0;
  std::uint64_t total_;
  std::uint64_t since_report_ = 0;
  const CopyProgress& progress_;
  bool kernel_copy_ = true;
  std::vector<char> buffer_;
  unsigned long long long_names_ = 0;
  std::deque<Pending> pending_;
  std::uint64_t pending_bytes_ = 0;
  std::size_t max_pending_;
  // One open folder on each file system written to, for its sync.
  std::vector<std::pair<dev_t, OpenFolder>> devices_;
};

}  // namespace riapri::platform::fs
