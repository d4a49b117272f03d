#pragma once

// Properties of the Windows path mapping, checked on every input by the fuzz
// target and on the saved inputs by the regression tests. Each check returns
// "" when the property holds, else what went wrong.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/path_map.h"
#include "platform/os/error.h"

namespace riapri::fuzz {

// True when `p`, lexically normalised, is `root` or lies below it.
inline bool lies_within(const std::filesystem::path& p, const std::filesystem::path& root) {
  const std::filesystem::path n = p.lexically_normal();
  const std::filesystem::path r = root.lexically_normal();
  auto [ri, ni] = std::mismatch(r.begin(), r.end(), n.begin(), n.end());
  // A trailing separator of the root shows as one last empty component.
  return ri == r.end() || (ri->empty() && std::next(ri) == r.end());
}

// PathMap::to_host refuses only with path-not-found, device-unavailable or,
// for a component that matches several host names, path/file access,
// what it gives never leaves the folder its drive or share maps to:
// `drive_root` for a text that starts with a drive letter, `share_root`
// otherwise; and the same text with every '/' made '\\' gives the same path.
inline std::string check_to_host(const platform::fs::PathMap& map, std::string_view windows_path,
                                 const std::filesystem::path& drive_root,
                                 const std::filesystem::path& share_root) {
  std::filesystem::path host;
  try {
    host = map.to_host(windows_path);
  } catch (const platform::Error& e) {
    if (e.number() != platform::err::kPathNotFound &&
        e.number() != platform::err::kDeviceUnavailable &&
        (e.number() != platform::err::kPathFileAccess ||
         e.description().find("differ only in case") == std::string::npos)) {
      return "refused with error " + std::to_string(e.number());
    }
    return "";
  } catch (const std::exception& e) {
    return std::string("threw a foreign exception: ") + e.what();
  }
  const bool drive = windows_path.size() >= 2 && windows_path[1] == ':';
  const std::filesystem::path& root = drive ? drive_root : share_root;
  if (!lies_within(host, root)) {
    return "'" + host.string() + "' lies outside '" + root.string() + "'";
  }
  // '/' separates as '\' does.
  std::string backslashed(windows_path);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  try {
    if (map.to_host(backslashed) != host) return "'/' and '\\' give different paths";
  } catch (const platform::Error& e) {
    return "with '\\' only it is refused: " + e.description();
  }
  return "";
}

}  // namespace riapri::fuzz
