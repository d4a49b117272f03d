// riapri-copy-tree [--quiet] [--whole] SOURCE DESTINATION: copies a host
// folder tree the way the rollover's copy phases do (through the file-system
// layer, each SQLite file in one committed state), for benchmarks and manual
// checks; --whole builds the copy under a temporary name as the safety copy
// does. Both arguments are absolute host paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/db/archive_snapshot.h"
#include "platform/fs/file_system.h"
#include "platform/os/error.h"

namespace {

// The text that names `host` on drive X:, which maps to the host's root.
std::string on_drive(std::string host) {
  std::replace(host.begin(), host.end(), '/', '\\');
  return "X:" + host;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  bool whole = false;
  int i = 1;
  for (; i < argc - 2; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else if (std::strcmp(argv[i], "--whole") == 0) {
      whole = true;
    } else {
      break;
    }
  }
  if (argc < 3 || i != argc - 2) {
    std::fprintf(stderr,
                 "usage: riapri-copy-tree [--quiet] [--whole] SOURCE DESTINATION (absolute)\n");
    return 64;
  }
  const std::string source = argv[argc - 2];
  const std::string destination = argv[argc - 1];
  if (source.empty() || source[0] != '/' || destination.empty() || destination[0] != '/') {
    std::fprintf(stderr, "riapri-copy-tree: both folders must be absolute host paths\n");
    return 64;
  }
  riapri::platform::fs::PathMap paths;
  paths.map("X:", "/");
  auto fs = riapri::platform::fs::make_host_file_system(std::move(paths));
  int last_percent = -1;
  const auto progress = [&](std::uint64_t done, std::uint64_t total) {
    if (quiet) return;
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent != last_percent) {
      last_percent = percent;
      std::fprintf(stderr, "\r%3d%%", percent);
    }
  };
  riapri::platform::db::ArchiveSnapshots snapshots;
  try {
    if (whole) {
      fs->copy_folder_whole(on_drive(source), on_drive(destination), progress, &snapshots);
    } else {
      fs->copy_folder(on_drive(source), on_drive(destination), progress, &snapshots);
    }
  } catch (const riapri::platform::Error& e) {
    std::fprintf(stderr, "\nError %ld (%s)\n", e.number(), e.description().c_str());
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "\n");
  return 0;
}
