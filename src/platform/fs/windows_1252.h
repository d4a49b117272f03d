#pragma once

#include <string>
#include <string_view>

namespace riapri::platform::fs {

// `utf8` in the Windows-1252 code page. A character the code page lacks, and
// each byte that is not valid UTF-8, becomes '?'.
std::string to_windows_1252(std::string_view utf8);

}  // namespace riapri::platform::fs
