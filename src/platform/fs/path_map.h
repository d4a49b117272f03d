#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace riapri::platform::fs {

// Maps Windows path texts ("C:\Programmi\Arvex\", "\\server\share\dati") to
// host paths. A drive letter or UNC prefix maps to a host folder; '\' and '/'
// both separate; every existing component is found without regard to case; a
// component still missing keeps the spelling given.
class PathMap {
 public:
  // Maps `prefix` ("C:", "c:", "\\server\share") to the host folder `host`.
  void map(std::string_view prefix, std::filesystem::path host);

  // The default map: C: -> $WINEPREFIX/drive_c, else ~/.wine/drive_c.
  static PathMap from_environment();

  // The host path that `windows_path` names. Throws platform::Error
  // (err::kDeviceUnavailable) for a drive or share that is not mapped and
  // (err::kPathNotFound) for a text that is not an absolute Windows path.
  std::filesystem::path to_host(std::string_view windows_path) const;

  const std::vector<std::pair<std::string, std::filesystem::path>>& entries() const {
    return entries_;
  }

 private:
  std::vector<std::pair<std::string, std::filesystem::path>> entries_;
};

}  // namespace riapri::platform::fs
