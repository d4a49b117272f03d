#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/host.h"

namespace riapri::platform::fs {

// The SHA-256 of the regular file `path` (links followed), read through
// `host`, as sha256sum prints it: 64 lowercase hexadecimal digits. "" when
// the file cannot be read whole. Never throws.
std::string file_sha256(Host& host, const std::filesystem::path& path);

}  // namespace riapri::platform::fs
