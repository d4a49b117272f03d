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
  explicit HostFileSystem(PathMap paths) : paths_(std::move(paths)) {}

  const PathMap& paths() const override { return paths_; }

  bool folder_exists(std::string_view path) override {
    stdfs::path host;
    try {
      host = paths_.to_host(path);
    } catch (const Error&) {
      return false;  // an unknown drive holds no folder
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
    if (mkdir(host.c_str(), 0777) == 0) return;
    if (errno == EEXIST) {
      throw Error(err::kPathFileAccess,
                  "Path/File access error: '" + std::string(path) + "' already exists");
    }
    throw host_error(errno, "make folder", std::string(path));
  }

  void copy_folder(std::string_view source, std::string_view destination,
                   const CopyProgress& progress) override {
    const stdfs::path from = paths_.to_host(source);
    const stdfs::path to = paths_.to_host(destination);
    struct stat st;
    if (stat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // Named as the caller knows it; deeper failures name host paths.
      throw Error(err::kPathNotFound,
                  "Path not found: the folder '" + std::string(source) + "' does not exist");
    }
    copy_tree(from, to, progress);
  }

  std::unique_ptr<TextFile> open_append(std::string_view path) override {
    const stdfs::path host = paths_.to_host(path);
    const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw host_error(errno, "open", std::string(path));
    return std::make_unique<HostTextFile>(fd, std::string(path));
  }

 private:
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
};

}  // namespace

std::unique_ptr<FileSystem> make_host_file_system(PathMap paths) {
  return std::make_unique<HostFileSystem>(std::move(paths));
}

}  // namespace riapri::platform::fs
