/*
 * Returns the RIAPRI_VERSION string the build defines; a build without it stops at the #error.
 */
#include "operation/program_version.h"

#ifndef RIAPRI_VERSION
#error "RIAPRI_VERSION comes from the build (project version)"
#endif

namespace riapri::operation {

std::string program_version() { return RIAPRI_VERSION; }

}  // namespace riapri::operation
