#pragma once

#include <unistd.h>

#include "platform/os/work_count.h"

namespace riapri::platform::fs {

// fsync(2) and syncfs(2), counted with the process's work
// (platform/os/work_count.h).
inline int counted_fsync(int fd) {
  os::count_work(os::Work::FileSyncs);
  return ::fsync(fd);
}
inline int counted_syncfs(int fd) {
  os::count_work(os::Work::FileSyncs);
  return ::syncfs(fd);
}

}  // namespace riapri::platform::fs
