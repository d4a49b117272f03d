#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/host.h"

namespace riapri::window {

// What the window says when it cannot start: the cause, then the way out.

// The settings could not be read; `cause` is what the settings layer said.
// What a user starting the window from the menu is told when the settings
// cannot be read: the cause, the file with its owner, group and mode, and
// the way out an administrator takes. Joining the file's group is offered
// only when that group may read it and is not root's; otherwise the file
// goes to the package's group "riapri" (chgrp, chmod 0640, adduser when
// needed). The menu gives no options, so none is offered.
std::string settings_failure_text(platform::fs::Host& host, const std::string& cause,
                                  const std::filesystem::path& file);

// No installation of the product where the drive map points: which folder
// was searched, and how to name another drive folder.
std::string missing_installation_text(const std::string& searched);

}  // namespace riapri::window
