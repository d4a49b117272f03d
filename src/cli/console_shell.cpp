#include "cli/console_shell.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <string_view>

#include "operation/shown_text.h"
#include "platform/os/translation.h"

namespace riapri::cli {

using window::Answer;
using window::Buttons;

namespace {

// First letter of an answer typed on the terminal, lower case; 0 when blank.
char answer_letter(const std::string& line) {
  for (char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return 0;
}

}  // namespace

ConsoleShell::ConsoleShell(std::ostream& out, std::istream& in, bool assume_yes, bool interactive,
                           std::ostream& err)
    : out_(out), in_(in), assume_yes_(assume_yes), interactive_(interactive), err_(err) {}

// An event line is one line on the terminal: its control characters are
// shown escaped (the log file keeps the line as it is).
void ConsoleShell::event_recorded(const std::string& line) {
  out_ << operation::shown(line) << std::endl;
}

void ConsoleShell::log_failed(const std::string& message) {
  err_ << window::kAppTitle << ": " << operation::shown(message) << std::endl;
}

Answer ConsoleShell::message_box(const std::string& text, Buttons buttons, window::Icon,
                                 const std::string& title) {
  // A box's own line breaks (CR LF) stay; anything else read from disk is
  // shown escaped.
  const std::string shown_text = operation::shown_lines(text);
  out_ << '[' << (title.empty() ? std::string(window::kAppTitle) : title) << "] " << shown_text
       << std::endl;
  if (buttons == Buttons::OK) return Answer::OK;
  return ask(buttons);
}

Answer ConsoleShell::ask(Buttons buttons) {
  const bool yes_no = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel;
  const Answer yes = yes_no ? Answer::Yes : Answer::OK;
  const Answer no = yes_no ? Answer::No : Answer::Cancel;
  if (assume_yes_) return yes;
  if (!interactive_) {
    // Said once: a script that forgot --yes must learn why nothing happened.
    if (!told_no_terminal_) {
      told_no_terminal_ = true;
      err_ << window::kAppTitle << ": "
           << (yes_no ? tr("the question was answered No because standard input is not a "
                           "terminal; --yes answers Yes")
                      : tr("the question was answered Cancel because standard input is not a "
                           "terminal; --yes answers OK"))
           << std::endl;
    }
    return no;
  }
  for (;;) {
    // TRANSLATORS: the letters of the answers; both languages' letters are taken.
    out_ << (yes_no ? tr("[y/n] ") : tr("[ok/cancel] ")) << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << std::endl;
      return no;  // end of input: nobody to say yes
    }
    const char c = answer_letter(line);
    if (yes_no && (c == 's' || c == 'y')) return Answer::Yes;
    if (yes_no && c == 'n') return Answer::No;
    if (!yes_no && c == 'o') return Answer::OK;
    if (!yes_no && (c == 'a' || c == 'c')) return Answer::Cancel;
  }
}

void ConsoleShell::end_program(int status) {
  out_ << std::flush;
  throw window::ProgramEnd{status};
}

void ConsoleShell::close_main_window() { closed_ = true; }

}  // namespace riapri::cli
