/*
 * Tests for the console shell that stands in for the window's message boxes and event list on a
 * command line. Each box is printed as "[title] text", and questions are answered from the yes
 * flag or from lines typed on a terminal. A Form's event lines reach the same output stream once
 * window::show_events has joined it to the shell, and they appear lower-cased. Flushing depends on
 * the pointer and on whether the output is a terminal, and log write failures are reported on the
 * error stream.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "cli/console_shell.h"
#include "platform/db/recordset.h"
#include "platform/fs/file_system.h"
#include "platform/os/error.h"
#include "window/form.h"
#include "window/headless.h"

namespace riapri::cli {
namespace {

using window::Answer;
using window::Buttons;
using window::Icon;

TEST(ConsoleShell, PrintsEveryBoxWithItsTitleOrTheApplicationsOwn) {
  std::ostringstream out;
  std::istringstream in;
  // The same stream is passed as both output and error stream, so everything the shell writes ends
  // up in out.str().
  ConsoleShell shell(out, in, false, false, out);
  EXPECT_EQ(shell.message_box("APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE", Buttons::OK,
                              Icon::Information, "Zerbix 2005"),
            Answer::OK);
  // An empty title is printed as "[riapri]", as the expected text below shows.
  EXPECT_EQ(shell.message_box("Error 76 (Path not found) in procedure CREO_NUOVO_ANNO of Form "
                              "frmRiapri",
                              Buttons::OK, Icon::None, ""),
            Answer::OK);
  EXPECT_EQ(out.str(),
            "[Zerbix 2005] APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE\n"
            "[riapri] Error 76 (Path not found) in procedure CREO_NUOVO_ANNO of Form frmRiapri\n");
}

TEST(ConsoleShell, AnswersQuestions) {
  // Each case pairs the yes flag, whether input is a terminal, and the typed text with the answer
  // expected for the given buttons.
  struct Case {
    bool yes_flag;
    bool terminal;
    std::string typed;
    Buttons buttons;
    Answer answer;
  } cases[] = {
      {true, false, "", Buttons::YesNo, Answer::Yes},      // --yes
      {true, true, "n\n", Buttons::YesNo, Answer::Yes},    // --yes wins over the terminal
      {false, false, "s\n", Buttons::YesNo, Answer::No},   // no terminal: No, input unread
      {false, true, "s\n", Buttons::YesNo, Answer::Yes},   // Italian yes
      {false, true, " Y\n", Buttons::YesNo, Answer::Yes},  // English yes, any case
      {false, true, "no\n", Buttons::YesNo, Answer::No},
      {false, true, "\nforse\nsi\n", Buttons::YesNo, Answer::Yes},  // asked again
      {false, true, "", Buttons::YesNo, Answer::No},                // end of input
      {false, true, "x\n", Buttons::YesNoCancel, Answer::No},       // then end of input
      {false, false, "", Buttons::OKCancel, Answer::Cancel},
      {true, false, "", Buttons::OKCancel, Answer::OK},
      {false, true, "ok\n", Buttons::OKCancel, Answer::OK},
      {false, true, "annulla\n", Buttons::OKCancel, Answer::Cancel},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::istringstream in(c.typed);
    ConsoleShell shell(out, in, c.yes_flag, c.terminal, out);
    EXPECT_EQ(shell.message_box("Continuare?", c.buttons, Icon::Question, "Zerbix"), c.answer)
        << "yes=" << c.yes_flag << " terminal=" << c.terminal << " typed='" << c.typed << "'";
    // The question is printed before any input is read, whatever the answer turns out to be.
    EXPECT_TRUE(out.str().starts_with("[Zerbix] Continuare?\n")) << out.str();
  }
}

TEST(ConsoleShell, PrintsEventLinesAsTheyAreRecorded) {
  std::ostringstream out, err;
  std::istringstream in;
  ConsoleShell shell(out, in, true, false, err);
  window::Form form(window::Environment{});
  window::show_events(form, shell);
  form.set_progress("COPIA IN CORSO...");
  shell.message_box("Fatto", Buttons::OK, Icon::None, "Zerbix");
  form.set_progress("");
  form.set_progress("RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");
  // An empty progress line still prints an empty line, and the box appears between the event lines
  // in the order of the calls.
  EXPECT_EQ(out.str(),
            "copia in corso...\n[Zerbix] Fatto\n\nriapertura archivi conclusa con successo!\n");
  EXPECT_EQ(err.str(), "");
}

// A stream buffer that counts the flushes asked of it.
class CountedFlushes final : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  // std::ostream::flush reaches the buffer through pubsync, so every flush of the stream is
  // counted here.
  int sync() override {
    ++flushes;
    return std::stringbuf::sync();
  }
};

// Into a pipe or a file, the lines of long work (the pointer an hourglass)
// but its first leave together when the work ends; any other line, and every
// line on a terminal, leaves at once. The text is the same either way.
TEST(ConsoleShell, SendsTheLinesOfLongWorkTogetherUnlessOnATerminal) {
  for (const bool terminal : {true, false}) {
    CountedFlushes buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    std::istringstream in;
    // The sixth argument sets whether output counts as a terminal for flushing; the fourth stays
    // false because no question is asked.
    ConsoleShell shell(out, in, true, false, err, terminal);
    window::Form form(window::Environment{});
    window::show_events(form, shell);
    form.set_progress("STO CREANDO I MOVIMENTI");
    EXPECT_EQ(buffer.flushes, 1) << terminal;
    shell.set_pointer(window::Pointer::Hourglass);
    const int at_start = buffer.flushes;
    for (int i = 0; i < 5; ++i) form.set_progress("ARTICOLO " + std::to_string(i));
    // Off a terminal, only the first of the five hourglass lines is flushed and the other four
    // wait; on a terminal, each of the five is flushed.
    EXPECT_EQ(buffer.flushes - at_start, terminal ? 5 : 1) << terminal;
    shell.set_pointer(window::Pointer::Default);
    // Going back to the default pointer flushes the held lines: 1+1=2 flushes off a terminal,
    // 5+1=6 on one.
    EXPECT_EQ(buffer.flushes - at_start, terminal ? 6 : 2) << terminal;
    // A box, and a line outside long work, leave at once.
    shell.set_pointer(window::Pointer::Hourglass);
    form.set_progress("ULTIMO ARTICOLO");
    const int before_box = buffer.flushes;
    shell.message_box("Fatto", Buttons::OK, Icon::None, "Zerbix");
    // The box flushes at once, and with it the held "ULTIMO ARTICOLO" line.
    EXPECT_GT(buffer.flushes, before_box) << terminal;
    EXPECT_EQ(buffer.str(),
              "sto creando i movimenti\narticolo 0\narticolo 1\narticolo 2\narticolo 3\n"
              "articolo 4\nultimo articolo\n[Zerbix] Fatto\n")
        << terminal;
  }
}

// Every log line written through this file throws a disk-full error.
class FullDisk final : public platform::fs::TextFile {
 public:
  void write_quoted_line(std::string_view) override {
    throw platform::Error(platform::err::kDiskFull, "Disk full");
  }
};

TEST(ConsoleShell, ReportsAnUnwritableLogOnceOnTheErrorStream) {
  std::ostringstream out, err;
  std::istringstream in;
  ConsoleShell shell(out, in, true, false, err);
  window::Form form(window::Environment{});
  window::show_events(form, shell);
  form.events().open_log(std::make_unique<FullDisk>());
  form.set_progress("UNO");
  form.set_progress("DUE");
  // The event lines still reach the output even though the log cannot be written.
  EXPECT_EQ(out.str(), "uno\ndue\n");
  // Two failed writes produce a single report.
  EXPECT_EQ(err.str(), "riapri: Impossibile scrivere il file di log: Disk full\n");
}

TEST(ConsoleShell, EndProgramThrowsAndCloseIsNoted) {
  std::ostringstream out, err;
  std::istringstream in;
  ConsoleShell shell(out, in, true, false, err);
  try {
    // end_program throws ProgramEnd carrying the status rather than returning.
    shell.end_program(2);
    FAIL();
  } catch (const window::ProgramEnd& e) {
    EXPECT_EQ(e.status, 2);
  }
  // Only close_main_window marks the shell closed; ending the program does not.
  EXPECT_FALSE(shell.closed());
  shell.close_main_window();
  EXPECT_TRUE(shell.closed());
}

}  // namespace
}  // namespace riapri::cli
