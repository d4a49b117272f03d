#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/case_fold.h"
#include "platform/fs/dos_attributes.h"
#include "platform/fs/file_system.h"
#include "platform/fs/folder_handle.h"
#include "platform/fs/folder_path.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"
#include "platform/fs/windows_1252.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

bool ends_with_separator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// True when a directory lookup without the hidden and system attributes
// leaves the entry out.
bool hidden_from_lookup(const stdfs::path& host, std::string_view name) {
  return is_temp_name(name) || (read_dos_attributes(host) & (kDosHidden | kDosSystem)) != 0;
}

class HostTextFile final : public TextFile {
 public:
  HostTextFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HostTextFile() override { close(fd_); }
  HostTextFile(const HostTextFile&) = delete;
  HostTextFile& operator=(const HostTextFile&) = delete;

  void write_quoted_line(std::string_view utf8_text) override {
    std::string line;
    line.reserve(utf8_text.size() + 4);
    line += '"';
    line += to_windows_1252(utf8_text);
    line += "\"\r\n";
    // One write per line puts it in the kernel's hands at once, so a killed
    // program loses nothing it logged.
    std::size_t off = 0;
    while (off < line.size()) {
      const ssize_t n = write(fd_, line.data() + off, line.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw host_error(n < 0 ? errno : ENOSPC, "write to", path_);
      off += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
  std::string path_;
};

class HostFileSystem final : public FileSystem {
 public:
  HostFileSystem(PathMap paths, std::unique_ptr<Host> owned, Host* host)
      : paths_(std::move(paths)), owned_(std::move(owned)), host_(owned_ ? owned_.get() : host) {}

  const PathMap& paths() const override { return paths_; }
  Host& host() override { return *host_; }

  bool folder_exists(std::string_view path) override {
    stdfs::path host;
    try {
      host = paths_.to_host(path);
    } catch (const Error& e) {
      // An unknown drive or a text that is no path holds no folder; a name
      // that matches several folders is an error of its own.
      if (e.number() == err::kPathFileAccess) throw;
      return false;
    }
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string dir(std::string_view path, int attributes) override {
    const stdfs::path host = paths_.to_host(path);
    const bool folders_too = (attributes & kAttrDirectory) != 0;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return {};
    if (ends_with_separator(path) || host == paths_root(path)) {
      // A folder named with a final separator is searched for its content:
      // its own "." entry comes first for a folder search, else its first
      // ordinary file.
      if (!S_ISDIR(st.st_mode)) return {};
      return folders_too ? "." : first_file(host);
    }
    const std::string name = host.filename().string();
    if (S_ISDIR(st.st_mode) && !folders_too) return {};
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return {};
    if (hidden_from_lookup(host, name)) return {};
    return name;
  }

  void make_folder(std::string_view path) override {
    const stdfs::path host = paths_.to_host(path);
    // The folder it is made in may be a link in its own place (the data
    // folder may be one; the work folder is made in it), followed only by
    // open_folder_path's rule. The new name itself is never a link's:
    // mkdirat does not follow one.
    Fd parent = open_folder_path(host.parent_path(), true);
    if (!parent.valid() && errno == ELOOP)
      fail_link_in_the_way("write in the folder of", std::string(path));
    if (!parent.valid()) throw host_error(errno, "open", std::string(path));
    const std::string name = host.filename().string();
    if (mkdirat(parent.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) {
        throw Error(err::kPathFileAccess,
                    "Path/File access error: '" + std::string(path) + "' already exists");
      }
      throw host_error(errno, "make folder", std::string(path));
    }
    const Fd made = open_folder_at(parent.get(), name);
    struct stat parent_st;
    if (!made.valid() || fstat(parent.get(), &parent_st) != 0) {
      throw host_error(errno, "make folder", std::string(path));
    }
    take_folder_owner(made.get(), parent_st, parent_st.st_mode & 07777, path);
  }

  void copy_folder(std::string_view source, std::string_view destination,
                   const CopyProgress& progress, FileSnapshots* snapshots) override {
    const auto [from, to] = copy_ends(source, destination);
    copy_tree(from, to, progress, snapshots);
  }

  void copy_folder_whole(std::string_view source, std::string_view destination,
                         const CopyProgress& progress, FileSnapshots* snapshots) override {
    const auto [from, to] = copy_ends(source, destination);
    copy_tree_whole(from, to, progress, snapshots);
  }

  std::unique_ptr<TextFile> open_append(std::string_view path) override {
    const stdfs::path host = paths_.to_host(path);
    const Fd parent = open_parent(host, path);
    const std::string name = host.filename().string();
    struct stat parent_st;
    if (fstat(parent.get(), &parent_st) != 0) throw host_error(errno, "open", std::string(path));
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = true;
    Fd fd(openat(parent.get(), name.c_str(), flags | O_CREAT | O_EXCL, 0600));
    if (!fd.valid() && errno == EEXIST) {
      created = false;
      fd = Fd(openat(parent.get(), name.c_str(), flags));
    }
    if (!fd.valid()) {
      if (errno == ELOOP) fail_link_in_the_way("open", std::string(path));
      throw host_error(errno, "open", std::string(path));
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) throw host_error(errno, "open", std::string(path));
    if (S_ISREG(st.st_mode) && st.st_nlink != 1) {
      // A second name of another file would write into that file.
      throw Error(err::kPathFileAccess, "Path/File access error: cannot open '" +
                                            std::string(path) + "': it is not a file of its own");
    }
    if (created) take_folder_owner(fd.get(), parent_st, parent_st.st_mode & 0666, path);
    const int status = fcntl(fd.get(), F_GETFL);
    if (status >= 0) fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
    return std::make_unique<HostTextFile>(fd.release(), std::string(path));
  }

 private:
  // The host paths of a copy's two ends; a missing source is named as the
  // caller knows it, deeper failures name host paths.
  std::pair<stdfs::path, stdfs::path> copy_ends(std::string_view source,
                                                std::string_view destination) const {
    stdfs::path from = paths_.to_host(source);
    stdfs::path to = paths_.to_host(destination);
    struct stat st;
    if (stat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw Error(err::kPathNotFound,
                  "Path not found: the folder '" + std::string(source) + "' does not exist");
    }
    return {std::move(from), std::move(to)};
  }

  // The folder that holds `host`, opened without following a link in its
  // place, so that nothing is made or written through one.
  static Fd open_parent(const stdfs::path& host, std::string_view path) {
    Fd parent = open_folder_path(host.parent_path());
    if (!parent.valid()) {
      if (errno == ELOOP) fail_link_in_the_way("write in the folder of", std::string(path));
      throw host_error(errno, "open", std::string(path));
    }
    return parent;
  }

  // A new entry without a source takes the owner and group of its folder
  // (where the process may give it) and `mode`.
  static void take_folder_owner(int fd, const struct stat& folder, mode_t mode,
                                std::string_view path) {
    if (fchown(fd, folder.st_uid, folder.st_gid) != 0) {
      if (fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0)
        mode &= ~static_cast<mode_t>(06000);
    }
    if (fchmod(fd, mode) != 0) throw host_error(errno, "set the mode of", std::string(path));
  }

  // The host folder of the drive or share of `path`, to tell a bare "C:".
  stdfs::path paths_root(std::string_view path) const {
    if (path.size() == 2 && path[1] == ':') return paths_.to_host(path);
    return {};
  }

  // The first ordinary, visible file of `folder` in name order, or "".
  static std::string first_file(const stdfs::path& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.c_str()), closedir);
    if (!d) return {};
    while (const dirent* e = readdir(d.get())) names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return fold_case(a) < fold_case(b);
    });
    for (const auto& n : names) {
      const stdfs::path p = folder / n;
      struct stat st;
      if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !hidden_from_lookup(p, n)) return n;
    }
    return {};
  }

  PathMap paths_;
  std::unique_ptr<Host> owned_;
  Host* host_;
};

}  // namespace

std::unique_ptr<FileSystem> make_host_file_system(PathMap paths) {
  return std::make_unique<HostFileSystem>(std::move(paths), make_host(), nullptr);
}

std::unique_ptr<FileSystem> make_host_file_system(PathMap paths, Host& host) {
  return std::make_unique<HostFileSystem>(std::move(paths), nullptr, &host);
}

}  // namespace riapri::platform::fs
