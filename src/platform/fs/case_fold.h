#pragma once

#include <string>
#include <string_view>

namespace riapri::platform::fs {

// `name` with its capitals folded to small letters, the way Jet and a Windows
// file system compare Windows-1252 text: ASCII A-Z, À-Þ except ×, and
// Š Œ Ž Ÿ. Accents stay: "è" folds to itself and differs from "e". Other
// characters, and bytes that are not valid UTF-8, are kept as they are. A
// fold never changes the length in bytes.
std::string fold_case(std::string_view name);

// True when `a` and `b` name the same entry on a Windows file system.
bool same_name(std::string_view a, std::string_view b);

}  // namespace riapri::platform::fs
