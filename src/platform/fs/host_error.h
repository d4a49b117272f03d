#pragma once

#include <string>
#include <string_view>

#include "platform/os/error.h"

namespace riapri::platform::fs {

// The run-time error number of a failed system call: a full disk is 61, a
// refusal 70, a missing entry `missing` (76 or 53), anything else 75.
long error_number(int errno_value, long missing);

// A platform::Error for the failed system call `what` on `path`, numbered
// from `errno_value`.
Error host_error(int errno_value, std::string_view what, std::string_view path,
                 long missing = err::kPathNotFound);

}  // namespace riapri::platform::fs
