#pragma once

#include <filesystem>
#include <string_view>

namespace riapri::platform::os {

// The program `name` installed with this one: beside it (the build tree,
// a folder install) or in ../libexec/riapri (the package); empty when
// neither holds it.
std::filesystem::path sibling_program(std::string_view name);

// The desk guide (guida.html) of the installation this program belongs to:
// share/doc/riapri beside its folder's parent (bin/ or libexec/riapri/ of a
// package or a folder install), else the page the build tree made
// (<build>/doc/guida.html), else, for a program run from its build folder,
// the guide's source in the source tree; /usr/share/doc/riapri/guida.html
// when none of them exists.
std::filesystem::path guide_page();

}  // namespace riapri::platform::os
