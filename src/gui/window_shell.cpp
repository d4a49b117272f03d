/*
 * Forwards every shell call to QtShell, directly on the GUI thread and through GuiCalls from any
 * other. Message boxes wait there for the answer, while pointer, close and box-detail calls are
 * posted. Copy progress goes into a pending update whose callback passes the pair to
 * copy_progress.
 */
#include "gui/window_shell.h"

namespace riapri::gui {

WindowShell::WindowShell(QtShell& gui, GuiCalls& calls)
    : gui_(gui), calls_(calls), copied_(calls, [this](std::pair<std::uint64_t, std::uint64_t> p) {
        gui_.copy_progress(p.first, p.second);
      }) {}

window::Answer WindowShell::message_box(const std::string& text, window::Buttons buttons,
                                        window::Icon icon, const std::string& title) {
  if (calls_.on_gui_thread()) return gui_.message_box(text, buttons, icon, title);
  // Preset to the dismissed answer, which stands when the queued call never runs on the GUI
  // thread.
  window::Answer answer = dismissed_answer(buttons);
  // Captures by reference, which relies on call() waiting until the box has been answered.
  calls_.call([&] { answer = gui_.message_box(text, buttons, icon, title); });
  return answer;
}

void WindowShell::set_pointer(window::Pointer p) {
  if (calls_.on_gui_thread()) return gui_.set_pointer(p);
  calls_.post([this, p] { gui_.set_pointer(p); });
}

void WindowShell::end_program(int status) { throw window::ProgramEnd{status}; }

void WindowShell::close_main_window() {
  if (calls_.on_gui_thread()) return gui_.close_main_window();
  calls_.post([this] { gui_.close_main_window(); });
}

void WindowShell::explain_next_box(const std::string& cause) {
  if (calls_.on_gui_thread()) return gui_.explain_next_box(cause);
  calls_.post([this, cause] { gui_.explain_next_box(cause); });
}

void WindowShell::copy_progress(std::uint64_t done, std::uint64_t total) {
  if (calls_.on_gui_thread()) return gui_.copy_progress(done, total);
  // Only the newest done/total pair is kept until the GUI thread draws it.
  copied_.update([&](auto& p) { p = {done, total}; });
}

}  // namespace riapri::gui
