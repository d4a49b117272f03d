#pragma once

#include <string>
#include <string_view>

namespace riapri::operation {

// `text` read from an archive, as it may be shown on a terminal or written
// into a report: every control character (below 0x20, and DEL) escaped as
// \r, \n, \t or \xHH, and a backslash doubled only where it would read as
// such an escape. Other bytes pass as they are.
std::string shown(std::string_view text);

}  // namespace riapri::operation
