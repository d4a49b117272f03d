#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/host.h"
#include "platform/fs/path_map.h"

namespace riapri::layout {

// What the program takes from its settings rather than from its code: the
// Jet user and password of every connection string and the drive map.
//
// Precedence: the default settings file shipped with the program, then the
// file given with --config, then the environment (RIAPRI_JET_USER,
// RIAPRI_JET_PASSWORD, RIAPRI_DRIVES="C=/srv/c;D=/srv/d", "\;" for a ';'
// inside a folder name), then --drive options. A file that holds the
// password is refused when others may write it (group or world write bit, an
// owner other than root or the user). The file format is "key = value"
// lines, '#' comments:
//   jet_user = ...
//   jet_password = ...
//   drive.C = /host/folder
//   closing_year = 2025   (optional: the year being closed, when not the
//                          year before today's)
struct Settings {
  std::string jet_user;
  std::string jet_password;
  std::vector<std::pair<std::string, std::string>> drives;  // prefix, host folder
  std::optional<int> closing_year;

  // Reads a settings file through `host` over the values already held.
  // Throws platform::Error for a file that cannot be read or a malformed
  // line.
  void read_file(platform::fs::Host& host, const std::filesystem::path& file);

  // Applies the environment variables above.
  void read_environment();

  // The default settings file: $RIAPRI_DEFAULT_CONFIG, else the file shipped
  // beside the program (../etc/riapri/riapri.conf, then riapri.conf in the
  // program's folder); empty when there is none. Never a file of the tree the
  // program was built from.
  static std::filesystem::path default_file(platform::fs::Host& host);

  // Default file, then `config` when given, then the environment, the files
  // read through `host`. Throws platform::Error when no file at all gives
  // settings and the environment gives no credentials either.
  static Settings load(platform::fs::Host& host,
                       const std::optional<std::filesystem::path>& config);

  // The path map: the default C: mapping, then each configured drive.
  platform::fs::PathMap path_map() const;
};

}  // namespace riapri::layout
