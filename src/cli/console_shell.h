#pragma once

#include <iosfwd>
#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::cli {

// The shell of the command line. Every message box is printed on `out` as
// "[title] text" (the application's own title for the default title) and
// every event line as it is recorded. A question (Yes/No, OK/Cancel) is
// answered Yes by `assume_yes`, else asked on the terminal when `interactive`,
// else answered No (Cancel), saying why on the error stream once attached.
// Pointer and pending messages mean nothing here.
class ConsoleShell final : public window::Shell {
 public:
  ConsoleShell(std::ostream& out, std::istream& in, bool assume_yes, bool interactive);

  // Standard output and input; interactive when standard input is a terminal.
  static ConsoleShell standard(bool assume_yes);

  // Prints the form's event lines as they are recorded, reports on `err` a
  // log file that cannot be written (once) and a question answered No for
  // want of a terminal (once), and lets close_main_window() run
  // the form's closing step.
  void attach(window::Form& form, std::ostream& err);

  window::Answer message_box(const std::string& text, window::Buttons buttons, window::Icon icon,
                             const std::string& title) override;
  void set_pointer(window::Pointer) override {}
  void do_events() override {}
  [[noreturn]] void end_program(int status) override;
  // Runs the attached form's closing step, once.
  void close_main_window() override;

  // True once close_main_window() has been asked.
  bool closed() const { return closed_; }

 private:
  window::Answer ask(window::Buttons buttons);

  std::ostream& out_;
  std::istream& in_;
  bool assume_yes_;
  bool interactive_;
  window::Form* form_ = nullptr;
  std::ostream* err_ = nullptr;
  bool closed_ = false;
  bool told_no_terminal_ = false;
};

}  // namespace riapri::cli
