#include "platform/fs/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fs/counted_sync.h"
#include "platform/fs/folder_path.h"
#include "platform/fs/host_error.h"
#include "platform/fs/tree_copy.h"
#include "platform/fs/windows_1252.h"

namespace riapri::platform::fs {

std::string text_file_bytes(std::string_view utf8_text, TextEncoding encoding) {
  std::string bytes;
  bytes.reserve(utf8_text.size() + utf8_text.size() / 16 + 3);
  const bool utf8 = encoding == TextEncoding::Utf8WithBom;
  if (utf8) bytes = "\xEF\xBB\xBF";
  for (char c : utf8 ? std::string(utf8_text) : to_windows_1252(utf8_text)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

void write_whole_text_file(const PathMap& paths, std::string_view path, std::string_view utf8_text,
                           TextEncoding encoding) {
  replace_whole_file(paths.to_host(path), text_file_bytes(utf8_text, encoding), path);
}

void replace_whole_file(const std::filesystem::path& target, std::string_view bytes,
                        std::string_view path) {
  // The folder is held open from here on: the temporary, the rename and the
  // sync all happen in it, wherever a link swapped in on the way might lead.
  const HeldEntry held = hold_parent(target, "open");
  const int dir = held.folder.get();
  const std::string temporary = std::string(kTempPrefix) + held.name + std::string(kTempSuffix);
  // A temporary a crash left behind is ours to replace; never through a link.
  ::unlinkat(dir, temporary.c_str(), 0);
  const int fd =
      ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw host_error(errno, "open", path);
  // A file of the installation's group: its folder's group, and the group
  // may rewrite it where it may write the folder.
  struct stat folder {};
  if (::fstat(dir, &folder) == 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
      // Not a member of that group: the file keeps ours.
    }
    if (::fchmod(fd, 0644 | (folder.st_mode & S_IWGRP)) != 0) {
      // Ours, just made; the umask's mode stays.
    }
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlinkat(dir, temporary.c_str(), 0);
      throw host_error(e, "write", path);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  int e = counted_fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    throw host_error(e, "sync", path);
  }
  if (::renameat(dir, temporary.c_str(), dir, held.name.c_str()) != 0) {
    e = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    throw host_error(e, "rename", path);
  }
  // The new name itself reaches the disk.
  counted_fsync(dir);
}

}  // namespace riapri::platform::fs
