#pragma once

#include <iosfwd>
#include <string>

#include "window/shell.h"

namespace riapri::cli {

// The shell of the command line. Every message box is printed on `out` as
// "[title] text" (the application's own title for the default title) and
// every event line as it is recorded. On a terminal (`line_by_line`) each
// line is sent as it is printed. Otherwise (a pipe or a file) the lines of
// long work, recorded while the pointer is the hourglass, but the first,
// stay in the stream's buffer and go out together: when the work ends or
// changes the pointer, at each box, before a message on `err`, at the end of
// the program and whenever the buffer fills; any other line goes out at once.
// A question (Yes/No, OK/Cancel) is answered Yes by `assume_yes`, else asked
// on the terminal when `interactive`, else answered No (Cancel), saying why
// on `err` (once). A log file that cannot be written is told on `err`.
// Pending messages mean nothing here.
class ConsoleShell final : public window::Shell {
 public:
  ConsoleShell(std::ostream& out, std::istream& in, bool assume_yes, bool interactive,
               std::ostream& err, bool line_by_line = true);
  ~ConsoleShell() override;

  window::Answer message_box(const std::string& text, window::Buttons buttons, window::Icon icon,
                             const std::string& title) override;
  void set_pointer(window::Pointer pointer) override;
  void do_events() override {}
  [[noreturn]] void end_program(int status) override;
  // Notes that the window was closed: there is none to close.
  void close_main_window() override;
  void event_recorded(const std::string& line) override;
  void log_failed(const std::string& message) override;

  // True once close_main_window() has been asked.
  bool closed() const { return closed_; }

 private:
  window::Answer ask(window::Buttons buttons);

  std::ostream& out_;
  std::istream& in_;
  bool assume_yes_;
  bool interactive_;
  std::ostream& err_;
  bool line_by_line_;
  bool busy_ = false;  // the pointer is the hourglass
  // The next line is the first of long work: it goes out at once, to show
  // where the program is.
  bool first_of_work_ = false;
  bool closed_ = false;
  bool told_no_terminal_ = false;
};

}  // namespace riapri::cli
