#include "platform/fs/host_error.h"

#include <cerrno>
#include <cstring>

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

Error host_error(int errno_value, std::string_view what, std::string_view path, long missing) {
  const long number = error_number(errno_value, missing);
  std::string text;
  switch (number) {
    case err::kDiskFull:
      text = "Disk full";
      break;
    case err::kPermissionDenied:
      text = "Permission denied";
      break;
    case err::kPathNotFound:
      text = "Path not found";
      break;
    case err::kFileNotFound:
      text = "File not found";
      break;
    default:
      text = "Path/File access error";
      break;
  }
  text += ": cannot ";
  text += what;
  text += " '";
  text += path;
  text += "' (";
  const char* reason = strerrordesc_np(errno_value);
  text += reason ? reason : "error " + std::to_string(errno_value);
  text += ")";
  return Error(number, std::move(text));
}

}  // namespace riapri::platform::fs
