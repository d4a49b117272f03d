#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/host.h"

namespace riapri::window {

// What the window says when it cannot start: the cause, then the way out.

// The settings could not be read; `cause` is what the settings layer said.
// When `file` (the settings file read by default, looked at through
// `host`) exists and this user may
// not read it because it belongs to a group the user is not in (the
// package's "riapri"), the text names the command that adds the user to
// that group and says that a new login is needed; otherwise how to name
// another settings file.
std::string settings_failure_text(platform::fs::Host& host, const std::string& cause,
                                  const std::filesystem::path& file);

// No installation of the product where the drive map points: which folder
// was searched, and how to name another drive folder.
std::string missing_installation_text(const std::string& searched);

}  // namespace riapri::window
