#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace riapri::platform::fs {

// An open file descriptor, closed when the object goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and returns close's result, so that a deferred write error
  // shows.
  int close();

 private:
  int fd_;
};

// Opens the folder `name` of the folder `dir` without following a link
// (`dir` may be AT_FDCWD and `name` a path, whose last component only is
// then checked). Returns an invalid Fd with errno set on failure; a link in
// place of the folder gives ELOOP.
Fd open_folder_at(int dir, const std::string& name);

// The names in the open folder `dir`, "." and ".." left out. Throws
// platform::Error naming `path` when the folder cannot be read.
std::vector<std::string> list_folder(int dir, const std::filesystem::path& path);

// Removes the entry `name` of the folder `dir`, with all it holds when it is
// a folder, never following a link. A missing entry is no error. Throws
// platform::Error naming `path` (the entry's host path) on failure.
void remove_tree_at(int dir, const std::string& name, const std::filesystem::path& path);

// Gives the folder `fd`, just made in the folder `parent` for work not yet
// finished, the group and the group permissions (and set-group-ID bit) of
// `parent`, so that any member of the group may remove what an interrupted
// copy left; others get no access. Where the process may not give it that
// group, it stays private. Throws platform::Error naming `path`.
void share_with_group(int fd, int parent, const std::filesystem::path& path);

// The platform::Error for a link found where the copy would write.
[[noreturn]] void fail_link_in_the_way(std::string_view what, const std::filesystem::path& path);

}  // namespace riapri::platform::fs
