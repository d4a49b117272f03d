#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace riapri::cli {

// True when the window can be shown: a Qt platform other than xcb named in
// QT_QPA_PLATFORM, an X display (DISPLAY) that accepts a connection, or a
// Wayland display. An X display that cannot be opened counts as none, since
// Qt would abort on it.
bool display_available();

// The window program: riapri-window beside this program (the build tree), or
// in ../libexec/riapri/ (an installation). Empty when neither exists.
std::filesystem::path window_program();

// Replaces this process with the window program, given `args`. Returns only
// when that fails, with the reason.
std::string exec_window(const std::vector<std::string>& args);

}  // namespace riapri::cli
