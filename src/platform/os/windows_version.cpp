#include "platform/os/windows_version.h"

namespace riapri::platform::os {

bool HostVersionSource::get(VersionInfo& info) const {
  // Current Windows reports itself as 6.2 (NT platform) to any program that
  // does not declare a newer version in a compatibility manifest; we never do.
  info.platform_id = 2;
  info.major = 6;
  info.minor = 2;
  return true;
}

}  // namespace riapri::platform::os
