#pragma once

// The walk of a tree to copy, as tree_copy.cpp writes it: the source's
// folders and files, each with what stat gave for it.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/extended_attributes.h"
#include "platform/fs/host_error.h"

namespace riapri::platform::fs::tree {

namespace stdfs = std::filesystem;

[[noreturn]] inline void fail(int e, std::string_view what, const stdfs::path& path,
                              long missing = err::kPathNotFound) {
  throw host_error(e, what, path.string(), missing);
}

// A file of the source tree, as the walk saw it; reached through a link
// when `through_link`, `st` then its target's.
struct SourceEntry {
  std::string name;
  struct stat st {};
  bool through_link = false;
};

// A folder of the source tree with what it holds, names in byte order.
struct SourceFolder {
  stdfs::path path;
  std::string name;
  struct stat st {};
  std::vector<SourceEntry> entries;  // files
  std::vector<SourceFolder> folders;
  bool through_link = false;
  ExtendedAttributes extended;
};

using Identity = std::pair<dev_t, ino_t>;
inline Identity identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Walks the source root after the checks every copy makes: a folder, not
// the destination's own parent. `total` gets the bytes the copy will write.
SourceFolder walk_source(const stdfs::path& source, const stdfs::path& destination,
                         std::uint64_t& total);

}  // namespace riapri::platform::fs::tree
