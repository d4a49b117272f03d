#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/gui_calls.h"
#include "window/shell.h"

namespace riapri::gui {

// The shell of the window. Message boxes are modal QMessageBoxes over the
// window; a box with the default (empty) title carries the application's
// title window::kAppTitle ("riapri"). Texts are shown as plain text, never
// as markup; the buttons read "Sì", "No", "OK", "Annulla". The hourglass is
// an application-wide override cursor.
//
// Given `worker_calls`, it also serves the work running on a worker thread:
// a call from there is queued to the GUI thread in the order made. A box
// waits there for the user's answer (the dismissed answer once the calls
// are closed: the window is going away); the pointer, the box detail and the
// close request do not wait; copy progress is gathered so that only the
// newest figure is drawn. What touches the screen or the shell's own state
// runs on the GUI thread only.
class QtShell final : public window::Shell {
 public:
  using ProgressSink = std::function<void(std::uint64_t done, std::uint64_t total)>;

  QtShell(QWidget* window, ProgressSink progress, GuiCalls* worker_calls = nullptr);
  ~QtShell() override;

  window::Answer message_box(const std::string& text, window::Buttons buttons, window::Icon icon,
                             const std::string& title) override;
  // A box with a button per step (its caption window::next_step_caption)
  // and "Chiudi", the default and Esc's.
  window::NextStep offer_next_step(const std::string& text, window::Icon icon,
                                   const std::string& title,
                                   const std::vector<window::NextStep>& steps) override;
  void set_pointer(window::Pointer p) override;
  // Nothing: the work runs on a worker thread and the GUI thread's event
  // loop never stops.
  void do_events() override {}
  // Throws window::ProgramEnd (on the calling thread); the window ends the
  // program where it catches it.
  [[noreturn]] void end_program(int status) override;
  // Closes the window once control is back in its event loop, so that a
  // handler that asks for it finishes first.
  void close_main_window() override;
  // Shown as the next box's detail ("Mostra dettagli..."), then forgotten.
  void explain_next_box(const std::string& cause) override;
  // The next box shows Yes disabled and `reason` under its text, which
  // stays as it is; No is its default button.
  void refuse_yes_on_next_box(const std::string& reason) override;
  void copy_progress(std::uint64_t done, std::uint64_t total) override;

  window::Pointer pointer() const {
    return hourglass_ ? window::Pointer::Hourglass : window::Pointer::Default;
  }

 private:
  // True iff the caller is a worker whose calls go to the GUI thread.
  bool from_worker() const { return worker_calls_ != nullptr && !worker_calls_->on_gui_thread(); }

  GuiCalls* worker_calls_;
  std::unique_ptr<PendingUpdate<std::pair<std::uint64_t, std::uint64_t>>> worker_copied_;
  QPointer<QWidget> window_;
  ProgressSink progress_;
  bool hourglass_ = false;
  std::string detail_;
  std::string yes_refused_;
};

}  // namespace riapri::gui
