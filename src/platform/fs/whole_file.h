#pragma once

#include <string_view>

#include "platform/fs/path_map.h"

namespace riapri::platform::fs {

// Writes `utf8_text` as the whole content of the file at Windows path `path`,
// in Windows-1252 with each "\n" written as CR LF, as the log file is. The
// text goes to a temporary name in the same folder, is synced and then
// renamed over the target, so a crash leaves the old file or the new one.
// Throws platform::Error when the folder is missing or a write fails.
void write_whole_text_file(const PathMap& paths, std::string_view path, std::string_view utf8_text);

}  // namespace riapri::platform::fs
