/*
 * Finds files installed with the running program, starting from the path /proc/self/exe links to:
 * a helper beside it or under ../libexec/riapri, and the guide page.
 */
#include "platform/os/sibling_program.h"

#include <string>
#include <system_error>
#include <vector>

namespace riapri::platform::os {

std::filesystem::path sibling_program(std::string_view name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the running program's path nothing can be found.
  if (ec) return {};
  const auto dir = self.parent_path();
  for (const auto& candidate :
       {dir / std::string(name), dir / ".." / "libexec" / "riapri" / std::string(name)}) {
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  return {};
}

std::filesystem::path guide_page() {
  namespace stdfs = std::filesystem;
  std::error_code ec;
  const auto self = stdfs::read_symlink("/proc/self/exe", ec);
  std::vector<stdfs::path> candidates;
  if (!ec) {
    const auto dir = self.parent_path();
    // /usr/bin/riapri leads to /usr/share/doc/riapri/guida.html. /usr/libexec/riapri/x reaches
    // /usr only through the grandparent.
    for (const auto& prefix : {dir.parent_path(), dir.parent_path().parent_path()}) {
      candidates.push_back(prefix / "share" / "doc" / "riapri" / "guida.html");
    }
    // The build tree: <build>/src/riapri-window, the page in <build>/doc.
    candidates.push_back(dir.parent_path() / "doc" / "guida.html");
#ifdef RIAPRI_SOURCE_GUIDE
    // This is tried only when CMakeFiles lies beside the program, as in a build folder.
    if (stdfs::exists(dir / "CMakeFiles", ec)) candidates.emplace_back(RIAPRI_SOURCE_GUIDE);
#endif
  }
  for (const auto& candidate : candidates) {
    if (stdfs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  // This path is returned even when no file is there.
  return "/usr/share/doc/riapri/guida.html";
}

}  // namespace riapri::platform::os
