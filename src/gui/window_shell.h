#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "gui/gui_calls.h"
#include "gui/qt_shell.h"
#include "window/shell.h"

namespace riapri::gui {

// The window's shell as the work sees it, from whichever thread it runs on.
// On the GUI thread it is the QtShell itself. From a worker, every call is
// queued to the GUI thread in the order made: a message box waits there for
// the user's answer (the dismissed answer when the window has gone), the
// pointer, the box detail and the close request do not wait, copy progress
// is gathered so that only the newest figure is drawn, and do_events() does
// nothing (the GUI thread keeps its own event loop running).
class WindowShell final : public window::Shell {
 public:
  WindowShell(QtShell& gui, GuiCalls& calls);

  window::Answer message_box(const std::string& text, window::Buttons buttons, window::Icon icon,
                             const std::string& title) override;
  void set_pointer(window::Pointer p) override;
  void do_events() override {}
  // Throws window::ProgramEnd on the calling thread.
  [[noreturn]] void end_program(int status) override;
  void close_main_window() override;
  void explain_next_box(const std::string& cause) override;
  void copy_progress(std::uint64_t done, std::uint64_t total) override;

 private:
  QtShell& gui_;
  GuiCalls& calls_;
  PendingUpdate<std::pair<std::uint64_t, std::uint64_t>> copied_;
};

}  // namespace riapri::gui
