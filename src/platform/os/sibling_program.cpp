#include "platform/os/sibling_program.h"

#include <string>
#include <system_error>

namespace riapri::platform::os {

std::filesystem::path sibling_program(std::string_view name) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto dir = self.parent_path();
  for (const auto& candidate :
       {dir / std::string(name), dir / ".." / "libexec" / "riapri" / std::string(name)}) {
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  return {};
}

}  // namespace riapri::platform::os
