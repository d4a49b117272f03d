// riapri-copy-tree SOURCE DESTINATION: copies a host folder tree the way the
// rollover's copy phases do (through the file-system layer), for benchmarks
// and manual checks. Both arguments are absolute host paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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
  const bool quiet = argc == 4 && std::strcmp(argv[1], "--quiet") == 0;
  if (argc != 3 && !quiet) {
    std::fprintf(stderr, "usage: riapri-copy-tree [--quiet] SOURCE DESTINATION (absolute)\n");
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
  try {
    fs->copy_folder(on_drive(source), on_drive(destination),
                    [&](std::uint64_t done, std::uint64_t total) {
                      if (quiet) return;
                      const int percent = total ? static_cast<int>(done * 100 / total) : 100;
                      if (percent != last_percent) {
                        last_percent = percent;
                        std::fprintf(stderr, "\r%3d%%", percent);
                      }
                    });
  } catch (const riapri::platform::Error& e) {
    std::fprintf(stderr, "\nError %ld (%s)\n", e.number(), e.description().c_str());
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "\n");
  return 0;
}
