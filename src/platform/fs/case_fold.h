#pragma once

#include <string>
#include <string_view>

namespace riapri::platform::fs {

// `name` with its letters in lower case, the way a Windows file system
// compares names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals fold to their small letters. Bytes that are not valid UTF-8 are
// kept as they are.
std::string fold_case(std::string_view name);

// True when `a` and `b` name the same entry on a Windows file system.
bool same_name(std::string_view a, std::string_view b);

}  // namespace riapri::platform::fs
