#include "platform/fs/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fs/case_fold.h"
#include "platform/fs/host_error.h"
#include "platform/os/stop_request.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

// Bytes moved per system call, and between two progress reports.
constexpr std::size_t kChunk = 8u << 20;
// Longest file name the host accepts.
constexpr std::size_t kNameMax = 255;

// One entry of the source tree, in the order the copy visits them. Folders
// are numbered in that order; `parent` is the number of the folder the entry
// lands in (0 is the destination itself).
struct Entry {
  bool is_folder = false;
  stdfs::path source;
  std::string name;
  std::size_t parent = 0;
  struct stat st {};
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and returns close's result, so a deferred write error shows.
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(int e, std::string_view what, const stdfs::path& path,
                       long missing = err::kPathNotFound) {
  throw host_error(e, what, path.string(), missing);
}

// Lists the source tree depth first, folders before their content, names in
// byte order. Symbolic links are followed; a link that would loop back into
// a folder being listed, a dangling link and special files are left out, as
// are our own temporary files.
class Walker {
 public:
  std::vector<Entry> entries;
  std::uint64_t total_bytes = 0;

  void walk(const stdfs::path& dir, std::size_t folder_number, const struct stat& dir_st) {
    const std::pair<dev_t, ino_t> id{dir_st.st_dev, dir_st.st_ino};
    if (!open_folders_.insert(id).second) return;
    std::vector<std::string> names;
    {
      std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
      if (!d) fail(errno, "read folder", dir);
      errno = 0;
      while (const dirent* e = readdir(d.get())) {
        const std::string_view n = e->d_name;
        if (n != "." && n != ".." && !is_temp_name(n)) names.emplace_back(n);
      }
      if (errno != 0) fail(errno, "read folder", dir);
    }
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
      Entry e;
      e.source = dir / name;
      e.name = std::move(name);
      e.parent = folder_number;
      if (stat(e.source.c_str(), &e.st) != 0) {
        if (errno == ENOENT) continue;  // dangling link, or removed meanwhile
        fail(errno, "read", e.source, err::kFileNotFound);
      }
      if (S_ISDIR(e.st.st_mode)) {
        e.is_folder = true;
        const std::size_t number = ++folders_;
        const stdfs::path child = e.source;
        const struct stat child_st = e.st;
        entries.push_back(std::move(e));
        walk(child, number, child_st);
      } else if (S_ISREG(e.st.st_mode)) {
        total_bytes += static_cast<std::uint64_t>(e.st.st_size);
        entries.push_back(std::move(e));
      }
    }
    open_folders_.erase(id);
  }

 private:
  std::set<std::pair<dev_t, ino_t>> open_folders_;
  std::size_t folders_ = 0;
};

// A folder of the destination and, once asked for, the names it held when
// the copy reached it, keyed by their folded spelling.
struct DestFolder {
  stdfs::path path;
  bool created = false;
  std::optional<std::unordered_map<std::string, std::string>> names;
};

// The name under which `name` lands in `folder`: an existing entry of the
// same name in another case keeps its spelling, as on Windows.
std::string target_name(DestFolder& folder, const std::string& name) {
  if (folder.created) return name;
  struct stat st;
  if (lstat((folder.path / name).c_str(), &st) == 0) return name;
  if (!folder.names) {
    folder.names.emplace();
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.path.c_str()), closedir);
    if (!d) fail(errno, "read folder", folder.path);
    while (const dirent* e = readdir(d.get())) {
      const std::string_view n = e->d_name;
      if (n == "." || n == ".." || is_temp_name(n)) continue;
      folder.names->emplace(fold_case(n), std::string(n));
    }
  }
  const auto it = folder.names->find(fold_case(name));
  return it == folder.names->end() ? name : it->second;
}

// Removes the temporaries that an earlier copy into `folder` left when it
// was killed before renaming them: nothing else would, and a file since
// gone from the source, or a long name, would not be written again.
void remove_stale_temporaries(const stdfs::path& folder) {
  std::vector<std::string> stale;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.c_str()), closedir);
    if (!d) return;
    while (const dirent* e = readdir(d.get())) {
      if (is_temp_name(e->d_name)) stale.emplace_back(e->d_name);
    }
  }
  for (const std::string& name : stale) unlink((folder / name).c_str());
}

// Makes `path` a folder of the destination, or checks that it is one (and
// clears it of stale temporaries). Returns true when it was made now.
bool ensure_folder(const stdfs::path& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int e = errno;
  struct stat st;
  if (e == EEXIST && stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      remove_stale_temporaries(path);
      return false;
    }
    throw Error(err::kPathFileAccess, "Path/File access error: cannot make folder '" +
                                          path.string() + "', a file of that name is in the way");
  }
  fail(e, "make folder", path);
}

// Copies files to temporary names and renames them into place once synced.
// Syncing one file at a time would wait for the disk after every file, so
// each finished file is handed to write-back at once and a batch of them is
// kept open; the batch is synced and renamed when it is full.
class Copier {
 public:
  Copier(std::uint64_t total, const CopyProgress& progress) : total_(total), progress_(progress) {}
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;

  // Temporary files never renamed go away (a failure midway).
  ~Copier() {
    for (const Pending& p : pending_) unlink(p.temp.c_str());
  }

  void copy_file(const Entry& e, const stdfs::path& folder, const std::string& name) {
    const stdfs::path target = folder / name;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      throw Error(err::kPathFileAccess, "Path/File access error: cannot copy '" +
                                            e.source.string() + "' over the folder '" +
                                            target.string() + "'");
    }
    std::string temp_name = std::string(kTempPrefix) + name + std::string(kTempSuffix);
    if (temp_name.size() > kNameMax) {
      temp_name =
          std::string(kTempPrefix) + std::to_string(++long_names_) + std::string(kTempSuffix);
    }
    const stdfs::path temp = folder / temp_name;
    // Two source names that differ only in case land on one target: the
    // earlier must be in place before its temporary name is reused.
    for (const Pending& p : pending_) {
      if (p.temp == temp) {
        settle_all();
        break;
      }
    }

    Fd in(open(e.source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail(errno, "open", e.source, err::kFileNotFound);
    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) fail(errno, "create", temp);
    struct stat out_st;
    if (fstat(out, &out_st) != 0) {
      const int err_no = errno;
      ::close(out);
      unlink(temp.c_str());
      fail(err_no, "create", temp);
    }
    pending_.push_back(Pending{std::make_unique<Fd>(out), temp, target, out_st.st_dev});

    copy_data(in.get(), out, e.source, temp);

    const struct timespec times[2] = {e.st.st_atim, e.st.st_mtim};
    if (fchmod(out, e.st.st_mode & 0777) != 0) fail(errno, "set the mode of", temp);
    if (futimens(out, times) != 0) fail(errno, "set the times of", temp);
    // Start write-back now; the sync that waits for it comes later.
    sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending_.back().size = static_cast<std::uint64_t>(e.st.st_size);
    pending_.back().finished = true;
    pending_bytes_ += pending_.back().size;
    report();
    if (pending_.size() >= kMaxPendingFiles || pending_bytes_ >= kMaxPendingBytes) settle_all();
  }

  // Syncs and renames every finished file still waiting.
  void settle_all() { settle(false); }

  // After a failure: puts in place the files that were copied whole, so that
  // what was done stays done; the failed one is removed by the destructor.
  void settle_finished_quietly() noexcept {
    try {
      settle(true);
    } catch (const Error&) {
    }
  }

 private:
  struct Pending {
    std::unique_ptr<Fd> out;
    stdfs::path temp;
    stdfs::path target;
    dev_t device = 0;
    std::uint64_t size = 0;
    bool finished = false;  // its data are all written
  };
  static constexpr std::size_t kMaxPendingFiles = 256;
  static constexpr std::uint64_t kMaxPendingBytes = 512u << 20;

  // One sync of each file system holding waiting files puts all of them on
  // disk at once (one journal commit, where a sync per file costs one each);
  // only then are they renamed over their targets.
  void settle(bool finished_only) {
    std::size_t n = 0;
    while (n < pending_.size() && (!finished_only || pending_[n].finished)) ++n;
    std::vector<dev_t> synced;
    for (std::size_t i = 0; i < n; ++i) {
      const Pending& p = pending_[i];
      if (std::find(synced.begin(), synced.end(), p.device) != synced.end()) continue;
      if (syncfs(p.out->get()) != 0) fail(errno, "write", p.temp);
      synced.push_back(p.device);
    }
    for (; n > 0; --n) {
      Pending& p = pending_.front();
      if (p.out->close() != 0) fail(errno, "write", p.temp);
      if (rename(p.temp.c_str(), p.target.c_str()) != 0) fail(errno, "replace", p.target);
      pending_bytes_ -= p.size;
      pending_.pop_front();
    }
  }

  void copy_data(int in, int out, const stdfs::path& source, const stdfs::path& temp) {
    std::size_t since_report = 0;
    for (;;) {
      ssize_t n;
      if (kernel_copy_) {
        n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF || errno == EPERM)) {
          // Not offered between these two files: plain reads and writes from
          // here on (the file offsets are where the kernel left them).
          kernel_copy_ = false;
          continue;
        }
        if (n < 0) {
          if (errno == EINTR) continue;
          // The call does not say which side failed: an I/O error is taken
          // as the source's, anything else as the destination's.
          const int e = errno;
          if (e == EIO) fail(e, "read", source, err::kFileNotFound);
          fail(e, "write", temp);
        }
      } else {
        n = read_write(in, out, source, temp);
      }
      if (n == 0) return;
      done_ += static_cast<std::uint64_t>(n);
      since_report += static_cast<std::size_t>(n);
      if (since_report >= kChunk) {
        since_report = 0;
        report();
      }
    }
  }

  ssize_t read_write(int in, int out, const stdfs::path& source, const stdfs::path& temp) {
    if (buffer_.empty()) buffer_.resize(1u << 20);
    ssize_t n;
    do {
      n = read(in, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) fail(errno, "read", source, err::kFileNotFound);
    for (ssize_t off = 0; off < n;) {
      const ssize_t w = write(out, buffer_.data() + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fail(w < 0 ? errno : ENOSPC, "write", temp);
      off += w;
    }
    return n;
  }

  void report() {
    if (!progress_) return;
    if (done_ > total_) total_ = done_;  // a source file grew during the copy
    progress_(done_, total_);
  }

  std::uint64_t done_ = 0;
  std::uint64_t total_;
  const CopyProgress& progress_;
  bool kernel_copy_ = true;
  std::vector<char> buffer_;
  unsigned long long long_names_ = 0;
  std::deque<Pending> pending_;
  std::uint64_t pending_bytes_ = 0;
};

// Makes the folders and copies the files of `entries`, in order.
void copy_entries(const std::vector<Entry>& entries, std::vector<DestFolder>& folders,
                  Copier& copier) {
  for (const Entry& e : entries) {
    DestFolder& parent = folders[e.parent];
    const std::string name = target_name(parent, e.name);
    if (e.is_folder) {
      const stdfs::path path = parent.path / name;
      const bool created = ensure_folder(path);
      if (created && parent.names) parent.names->emplace(fold_case(name), name);
      folders.push_back(DestFolder{path, created, std::nullopt});
    } else {
      os::stop_point();  // a stop requested meanwhile ends the copy here
      copier.copy_file(e, parent.path, name);
      if (parent.names) parent.names->emplace(fold_case(name), name);
    }
  }
}

// Puts the renames into `folders` on disk: one sync per file system, which
// costs one journal commit where a sync per folder costs one each.
void sync_folders(const std::vector<DestFolder>& folders) {
  std::vector<dev_t> synced;
  for (const DestFolder& f : folders) {
    struct stat st;
    if (stat(f.path.c_str(), &st) != 0) fail(errno, "write", f.path);
    if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
    Fd d(open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0 || syncfs(d.get()) != 0) fail(errno, "write", f.path);
    synced.push_back(st.st_dev);
  }
}

// True when `inner` is `outer` or lies inside it.
bool inside(const stdfs::path& inner, const stdfs::path& outer) {
  std::error_code ec;
  const stdfs::path a = stdfs::weakly_canonical(inner, ec);
  if (ec) return false;
  const stdfs::path b = stdfs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

bool is_temp_name(std::string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
         name.ends_with(kTempSuffix);
}

void copy_tree(const stdfs::path& source, const stdfs::path& destination,
               const CopyProgress& progress) {
  struct stat src_st;
  if (stat(source.c_str(), &src_st) != 0) fail(errno, "find folder", source);
  if (!S_ISDIR(src_st.st_mode)) fail(ENOTDIR, "find folder", source);
  if (inside(destination, source)) {
    throw Error(err::kPathFileAccess, "Path/File access error: cannot copy '" + source.string() +
                                          "' into itself ('" + destination.string() + "')");
  }

  Walker walker;
  walker.walk(source, 0, src_st);

  std::vector<DestFolder> folders;
  folders.push_back(DestFolder{destination, ensure_folder(destination), std::nullopt});

  Copier copier(walker.total_bytes, progress);
  try {
    copy_entries(walker.entries, folders, copier);
    copier.settle_all();
  } catch (...) {
    copier.settle_finished_quietly();
    throw;
  }
  // Renames last only once their folders are on disk.
  sync_folders(folders);
}

}  // namespace riapri::platform::fs
