#pragma once

#include <string>

class QWidget;

namespace riapri::gui {

// Shows why the window cannot start, or cannot work, in a box that waits
// for OK: over `parent` when there is a window, else on its own (making
// the QApplication when there is none yet). The text is plain text.
void show_start_failure_box(const std::string& text, QWidget* parent = nullptr);

}  // namespace riapri::gui
