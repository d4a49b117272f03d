#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace riapri::window {

enum class Buttons { OK, OKCancel, YesNo, YesNoCancel };
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { OK, Cancel, Yes, No };
enum class Pointer { Default, Hourglass };

// What the user can do next, offered by the box that ends a work as a
// button of its own: the dialogs of the window, by their buttons' names.
enum class NextStep { None, CarryOvers, Verification, PrintedReport, Restore };

// The caption of the button that takes `step` (the window's own names:
// "Riporti di apertura...", "Verifica", "Stampa / PDF...", "Ripristina...").
const char* next_step_caption(NextStep step);

// The application's own title, shown where a box keeps the default title.
inline constexpr const char* kAppTitle = "riapri";
// The product's title, which the boxes of the run and the carry-over show.
inline constexpr const char* kProductTitle = "Zerbix";

// Thrown by Shell::end_program() to unwind to the program's top level, which
// ends the process with `status`. Not an std::exception, so no handler of an
// operation traps it.
struct ProgramEnd {
  int status = 0;
};

// Everything that waits for a person or touches the screen. The core calls
// only this; the Qt window, the console and the tests implement it.
class Shell {
 public:
  virtual ~Shell() = default;

  // A modal message box. `title` empty means the application's default title.
  virtual Answer message_box(const std::string& text, Buttons buttons, Icon icon,
                             const std::string& title) = 0;
  virtual void set_pointer(Pointer p) = 0;
  // Lets the window process its pending messages (repaint, input).
  virtual void do_events() = 0;
  // Ends the program at once: throws ProgramEnd{status}.
  [[noreturn]] virtual void end_program(int status) = 0;
  // Closes the main window.
  virtual void close_main_window() = 0;
  // The cause behind the next message box, for a shell that can show it as
  // the box's detail; the box's own text stays as it is.
  virtual void explain_next_box(const std::string& /*cause*/) {}
  // The next box (a Yes/No question) may not be answered Yes, for `reason`:
  // a shell that can shows a refusal in its place (the reason and OK). The
  // caller treats any answer as No.
  virtual void refuse_yes_on_next_box(const std::string& /*reason*/) {}
  // A box that ends a work: `text`, with a button for each of `steps` and
  // a Close button, which is the default and Esc's; returns the step chosen
  // (None for Close). A shell without such buttons shows the text with OK
  // and returns None.
  virtual NextStep offer_next_step(const std::string& text, Icon icon, const std::string& title,
                                   const std::vector<NextStep>& steps);
  // Copy progress, for a progress bar beside the progress label.
  virtual void copy_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  // An event line as it is recorded, for a shell without an event list of
  // its own to show (the console prints it).
  virtual void event_recorded(const std::string& /*line*/) {}
  // The log file cannot be written (told once per run): a box by default.
  virtual void log_failed(const std::string& message) {
    message_box(message, Buttons::OK, Icon::Exclamation, kProductTitle);
  }
};

}  // namespace riapri::window
