#pragma once

#include <string>

namespace riapri::operation {

// riapri's version, as the build names it ("1.2.3").
std::string program_version();

}  // namespace riapri::operation
