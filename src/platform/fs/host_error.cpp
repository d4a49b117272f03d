#include "platform/fs/host_error.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/translation.h"

namespace riapri::platform::fs {

long error_number(int errno_value, long missing) {
  switch (errno_value) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::kPermissionDenied;
    case ENOENT:
    case ENOTDIR:
      return missing;
    default:
      return err::kPathFileAccess;
  }
}

namespace {

// The operations the file system layer names in its errors, for the
// catalogue: each caller passes one of these.
[[maybe_unused]] constexpr const char* kOperations[] = {
    tr_noop("copy"),
    tr_noop("create"),
    tr_noop("exchange"),
    tr_noop("find folder"),
    tr_noop("list"),
    tr_noop("lock"),
    tr_noop("make folder"),
    tr_noop("open"),
    tr_noop("open the lock file"),
    tr_noop("read"),
    tr_noop("read folder"),
    tr_noop("remove"),
    tr_noop("rename"),
    tr_noop("replace"),
    tr_noop("set the mode of"),
    tr_noop("set the owner of"),
    tr_noop("set the times of"),
    tr_noop("sync"),
    tr_noop("write"),
    tr_noop("write to"),
    tr_noop("link"),
    tr_noop("stat"),
};

}  // namespace

Error host_error(int errno_value, std::string_view what, std::string_view path, long missing) {
  const long number = error_number(errno_value, missing);
  const char* kind = nullptr;
  switch (number) {
    case err::kDiskFull:
      kind = tr("Disk full");
      break;
    case err::kPermissionDenied:
      kind = tr("Permission denied");
      break;
    case err::kPathNotFound:
      kind = tr("Path not found");
      break;
    case err::kFileNotFound:
      kind = tr("File not found");
      break;
    default:
      kind = tr("Path/File access error");
      break;
  }
  // The system's reason in the user's language (the C library's catalogue)
  // when the texts are not English, else its English description.
  const char* reason =
      platform::os::italian() ? std::strerror(errno_value) : strerrordesc_np(errno_value);
  const std::string why = reason ? reason : "error " + std::to_string(errno_value);
  return Error(
      number, fill_in(tr("{1}: cannot {2} '{3}' ({4})"), {kind, tr(std::string(what)), path, why}));
}

}  // namespace riapri::platform::fs
