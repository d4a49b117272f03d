#pragma once

#include <string>
#include <string_view>

namespace riapri::operation {

// `text` read from an archive, as it may be shown on a terminal or written
// into a report: every control character (below 0x20, and DEL) escaped as
// \r, \n, \t or \xHH, so that no text can move the cursor, end a line or
// send the terminal a command. Other bytes pass as they are (a backslash
// too: Windows paths are full of them).
std::string shown(std::string_view text);

// True when shown() would change `text`: it holds a control character.
bool needs_escaping(std::string_view text);

}  // namespace riapri::operation
