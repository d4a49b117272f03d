#pragma once

#include <cstdint>
#include <string>

namespace riapri::operation {

// A size for people, in the user's forms: bytes below 1 KB, then KB, MB or
// GB with one decimal ("1,5 GB" in Italian; 1 KB is 1024 bytes).
std::string size_text(std::uint64_t bytes);

}  // namespace riapri::operation
