#include "platform/fs/file_copier.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/fs/extended_attributes.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

// Bytes moved per system call, and between two progress reports.
constexpr std::size_t kChunk = 8u << 20;
// Longest file name the host accepts.
constexpr std::size_t kNameMax = 255;
// A batch waits for one sync of this many files or bytes at most. The bytes
// are many: each sync stops the copy until the disk has caught up, so a
// data folder of a few GB is best synced once, as `cp -a` + `sync` does.
constexpr std::size_t kMaxPendingFiles = 256;
constexpr std::uint64_t kMaxPendingBytes = 4ull << 30;
// Descriptors kept free for the rest: the folders being walked, the file
// being copied, the archive a snapshot holds open.
constexpr std::size_t kSpareDescriptors = 32;

[[noreturn]] void fail(int e, std::string_view what, const stdfs::path& path,
                       long missing = err::kPathNotFound) {
  throw host_error(e, what, path.string(), missing);
}

// Descriptors open in this process now.
std::size_t open_descriptors() {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir("/proc/self/fd"), closedir);
  if (!d) return kSpareDescriptors;
  std::size_t n = 0;
  while (const dirent* e = readdir(d.get())) {
    if (e->d_name[0] != '.') ++n;
  }
  return n;
}

// How many files a batch may hold, each of which may keep its folder open:
// what RLIMIT_NOFILE leaves beside the descriptors already open.
std::size_t pending_limit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kMaxPendingFiles;
  const std::size_t used = open_descriptors() + kSpareDescriptors;
  const std::size_t limit = static_cast<std::size_t>(rl.rlim_cur);
  if (limit <= used + 1) return 1;
  return std::min(kMaxPendingFiles, limit - used);
}

}  // namespace

namespace {

// Entries whose mode or times could not be set, since the last
// take_attribute_notes() on this thread.
thread_local std::vector<std::string> attribute_notes;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder or file another user owns: the process may not set its mode or
// times. Noted, as `cp -a` warns and goes on.
bool not_ours(int e) { return e == EPERM || e == EACCES; }

}  // namespace

void copy_attributes(int fd, const struct stat& st, const stdfs::path& path,
                     const ExtendedAttributes* extended) {
  struct stat now {};
  if (fstat(fd, &now) != 0) fail(errno, "read", path);
  mode_t mode = st.st_mode & 07777;
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
      fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not permitted: the group alone may be, and set-id bits must not stay
    // on a file the process could not give away.
    if (now.st_gid != st.st_gid && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(06000);
    }
    mode &= ~static_cast<mode_t>(S_ISUID);
  }
  bool noted = false;
  // After the owner (a change of owner drops security.capability), before
  // the mode (a user.* attribute needs write permission to be set).
  if (extended != nullptr &&
      !write_extended_attributes(fd, S_ISDIR(st.st_mode), *extended, mode, path)) {
    noted = true;
  }
  if ((now.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
    if (!not_ours(errno)) fail(errno, "set the mode of", path);
    noted = true;
  }
  if (!same_time(now.st_mtim, st.st_mtim)) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(fd, times) != 0) {
      if (!not_ours(errno)) fail(errno, "set the times of", path);
      noted = true;
    }
  }
  if (noted) attribute_notes.push_back(path.string());
}

std::vector<std::string> take_attribute_notes() {
  std::vector<std::string> notes;
  notes.swap(attribute_notes);
  return notes;
}

FileCopier::FileCopier(std::uint64_t total, const CopyProgress& progress)
    : total_(total), progress_(progress), max_pending_(pending_limit()) {}

FileCopier::~FileCopier() {
  for (const Pending& p : pending_) unlinkat(p.folder.fd->get(), p.temp.c_str(), 0);
}

std::string FileCopier::temp_name_for(const OpenFolder& folder, const std::string& name) {
  std::string temp = std::string(kTempPrefix) + name + std::string(kTempSuffix);
  if (temp.size() > kNameMax) {
    temp = std::string(kTempPrefix) + std::to_string(++long_names_) + std::string(kTempSuffix);
  }
  // Two source names that differ only in case land on one target: the
  // earlier must be in place before its temporary name is reused.
  for (const Pending& p : pending_) {
    if (p.temp == temp && p.folder.fd == folder.fd) {
      settle_all();
      break;
    }
  }
  return temp;
}

// A fresh temporary file, never an entry that was there: whatever sits under
// the name (a link, a second name of another file) is removed, not opened.
Fd FileCopier::create_temp(const OpenFolder& folder, const std::string& temp) {
  const int dir = folder.fd->get();
  for (int attempt = 0;; ++attempt) {
    Fd out(openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.valid()) return out;
    if (errno == EMFILE && !pending_.empty()) {
      settle_all();  // the batch holds folders open
      continue;
    }
    if (errno != EEXIST || attempt > 0) fail(errno, "create", folder.path / temp);
    unlinkat(dir, temp.c_str(), 0);
  }
}

std::optional<FileCopier::Source> FileCopier::open_source(const stdfs::path& source,
                                                          const struct stat& walked,
                                                          bool through_link) {
  // No link is followed unless the walk chose to, and a special file put in
  // place meanwhile is not waited on.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (through_link ? 0 : O_NOFOLLOW);
  Source file{Fd(open(source.c_str(), flags)), {}};
  if (!file.fd.valid() && errno == EMFILE && !pending_.empty()) {
    settle_all();  // the batch holds folders open
    file.fd = Fd(open(source.c_str(), flags));
  }
  if (!file.fd.valid()) {
    if (errno != ENOENT && errno != ELOOP) fail(errno, "open", source, err::kFileNotFound);
  } else if (fstat(file.fd.get(), &file.st) != 0) {
    fail(errno, "read", source, err::kFileNotFound);
  } else if (S_ISREG(file.st.st_mode)) {
    return file;
  }
  skip(static_cast<std::uint64_t>(walked.st_size));  // gone, or no longer a file
  return std::nullopt;
}

bool FileCopier::copy_file(const stdfs::path& source, const struct stat& walked,
                           const OpenFolder& folder, const std::string& name) {
  const std::optional<Source> file = open_source(source, walked);
  if (!file) return false;
  copy_open(*file, source, folder, name);
  return true;
}

void FileCopier::copy_open(const Source& file, const stdfs::path& source, const OpenFolder& folder,
                           const std::string& name) {
  const int dir = folder.fd->get();
  struct stat target_st;
  if (fstatat(dir, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(target_st.st_mode)) {
    throw Error(err::kPathFileAccess, "Path/File access error: cannot copy '" + source.string() +
                                          "' over the folder '" + (folder.path / name).string() +
                                          "'");
  }
  const std::string temp = temp_name_for(folder, name);
  const stdfs::path temp_path = folder.path / temp;
  Fd out = create_temp(folder, temp);
  try {
    const ExtendedAttributes extended = read_extended_attributes(file.fd.get(), false, source);
    copy_data(file.fd.get(), out.get(), source, temp_path);
    // As the file was when opened, before reading it moved its access time.
    copy_attributes(out.get(), file.st, temp_path, &extended);
    // Start write-back now; the sync that waits for it comes with the batch.
    sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    if (out.close() != 0) fail(errno, "write", temp_path);
  } catch (...) {
    unlinkat(dir, temp.c_str(), 0);
    throw;
  }
  note_folder(folder);
  const auto size = static_cast<std::uint64_t>(file.st.st_size);
  pending_.push_back(Pending{folder, temp, name, size});
  pending_bytes_ += size;
  report();
  if (pending_.size() >= std::min(max_pending_, kMaxPendingFiles) ||
      pending_bytes_ >= kMaxPendingBytes) {
    settle_all();
  }
}

bool FileCopier::copy_hard_link(const OpenFolder& first_folder, const std::string& first,
                                const OpenFolder& folder, const std::string& name) {
  // The first name may still wait under its temporary name.
  std::string from = first;
  for (const Pending& p : pending_) {
    if (p.folder.fd == first_folder.fd && p.target == first) from = p.temp;
  }
  const int dir = folder.fd->get();
  struct stat target_st;
  if (fstatat(dir, name.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(target_st.st_mode)) {
    throw Error(err::kPathFileAccess,
                "Path/File access error: cannot copy a file over the folder '" +
                    (folder.path / name).string() + "'");
  }
  const std::string temp = temp_name_for(folder, name);
  if (from != first) {
    // temp_name_for may have put the batch in place.
    bool waiting = false;
    for (const Pending& p : pending_) waiting |= p.folder.fd == first_folder.fd && p.temp == from;
    if (!waiting) from = first;
  }
  unlinkat(dir, temp.c_str(), 0);
  if (linkat(first_folder.fd->get(), from.c_str(), dir, temp.c_str(), 0) != 0) return false;
  note_folder(folder);
  pending_.push_back(Pending{folder, temp, name, 0});
  if (pending_.size() >= std::min(max_pending_, kMaxPendingFiles)) settle_all();
  return true;
}

void FileCopier::skip(std::uint64_t bytes) {
  done_ += bytes;
  report();
}

void FileCopier::settle_all() { settle(false); }

void FileCopier::settle_quietly() noexcept {
  try {
    settle(true);
  } catch (const Error&) {
  }
}

// One sync of each file system holding waiting files puts all of them on
// disk at once (one journal commit, where a sync per file costs one each);
// only then are they renamed over their targets.
void FileCopier::settle(bool quietly) {
  if (pending_.empty()) return;
  for (const auto& [dev, folder] : devices_) {
    if (syncfs(folder.fd->get()) != 0 && !quietly) fail(errno, "write", folder.path);
  }
  while (!pending_.empty()) {
    Pending& p = pending_.front();
    const int dir = p.folder.fd->get();
    if (renameat(dir, p.temp.c_str(), dir, p.target.c_str()) != 0) {
      fail(errno, "replace", p.folder.path / p.target);
    }
    pending_bytes_ -= p.size;
    pending_.pop_front();
  }
}

void FileCopier::sync_renames() {
  for (const auto& [dev, folder] : devices_) {
    if (syncfs(folder.fd->get()) != 0) fail(errno, "write", folder.path);
  }
}

void FileCopier::note_folder(const OpenFolder& folder) {
  struct stat st;
  if (fstat(folder.fd->get(), &st) != 0) fail(errno, "write", folder.path);
  for (const auto& d : devices_) {
    if (d.first == st.st_dev) return;
  }
  devices_.emplace_back(st.st_dev, folder);
}

// Copies the data of `in` and skips its holes, so that a sparse file stays
// sparse; the copy ends at the source's end as it is when reached, so that
// a file that grows meanwhile is copied whole.
void FileCopier::copy_data(int in, int out, const stdfs::path& source, const stdfs::path& temp) {
  off_t pos = 0;
  for (;;) {
    off_t data = lseek(in, pos, SEEK_DATA);
    off_t hole;
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole from `pos` to the end
      if (errno != EINVAL && errno != EOPNOTSUPP) fail(errno, "read", source, err::kFileNotFound);
      // No hole support: all the rest is data.
      data = pos;
      hole = lseek(in, 0, SEEK_END);
    } else {
      hole = lseek(in, data, SEEK_HOLE);
    }
    if (hole < 0) fail(errno, "read", source, err::kFileNotFound);
    advance(static_cast<std::uint64_t>(data - pos));
    const std::uint64_t copied = copy_range(in, out, data, hole, source, temp);
    pos = data + static_cast<off_t>(copied);
    if (pos < hole) break;  // the source ended sooner: it shrank meanwhile
  }
  const off_t end = lseek(in, 0, SEEK_END);
  if (end < 0) fail(errno, "read", source, err::kFileNotFound);
  if (end > pos) advance(static_cast<std::uint64_t>(end - pos));
  if (ftruncate(out, end) != 0) fail(errno, "write", temp);
}

std::uint64_t FileCopier::copy_range(int in, int out, off_t from, off_t to,
                                     const stdfs::path& source, const stdfs::path& temp) {
  off_t off_in = from;
  off_t off_out = from;
  while (off_in < to) {
    const auto len = static_cast<std::size_t>(std::min<off_t>(to - off_in, kChunk));
    ssize_t n;
    if (kernel_copy_) {
      n = copy_file_range(in, &off_in, out, &off_out, len, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM)) {
        // Not offered between these two files: plain reads and writes from
        // here on.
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
      if (buffer_.empty()) buffer_.resize(1u << 20);
      n = pread(in, buffer_.data(), std::min(len, buffer_.size()), off_in);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(errno, "read", source, err::kFileNotFound);
      }
      for (ssize_t w_off = 0; w_off < n;) {
        const ssize_t w = pwrite(out, buffer_.data() + w_off, static_cast<std::size_t>(n - w_off),
                                 off_out + w_off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fail(w < 0 ? errno : ENOSPC, "write", temp);
        w_off += w;
      }
      off_in += n;
      off_out += n;
    }
    if (n == 0) break;
    advance(static_cast<std::uint64_t>(n));
  }
  return static_cast<std::uint64_t>(off_in - from);
}

void FileCopier::advance(std::uint64_t bytes) {
  done_ += bytes;
  since_report_ += bytes;
  if (since_report_ >= kChunk) {
    since_report_ = 0;
    report();
  }
}

void FileCopier::report() {
  if (!progress_) return;
  if (done_ > total_) total_ = done_;  // a source file grew during the copy
  progress_(done_, total_);
}

}  // namespace riapri::platform::fs
