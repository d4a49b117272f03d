#pragma once

#include <filesystem>
#include <string_view>

#include "platform/fs/file_system.h"

namespace riapri::platform::fs {

// Prefix and suffix of the temporary name a file is written under before it
// is renamed over its target. Entries so named are never copied and never
// match a directory lookup.
inline constexpr std::string_view kTempPrefix = ".~riapri-";
inline constexpr std::string_view kTempSuffix = ".tmp";

// True when `name` is one of our temporary names.
bool is_temp_name(std::string_view name);

// Copies the host tree `source` into `destination` (created when missing, its
// parent must exist), merging into what is there and replacing files whose
// names match without regard to case. Each file goes through a temporary
// name, is synced, then renamed over its target. Throws platform::Error.
void copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
               const CopyProgress& progress);

}  // namespace riapri::platform::fs
