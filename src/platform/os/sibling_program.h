#pragma once

#include <filesystem>
#include <string_view>

namespace riapri::platform::os {

// The program `name` installed with this one: beside it (the build tree,
// a folder install) or in ../libexec/riapri (the package); empty when
// neither holds it.
std::filesystem::path sibling_program(std::string_view name);

}  // namespace riapri::platform::os
