/*
 * Tests how QtShell turns the window layer's calls into Qt: message boxes, the hourglass pointer,
 * ending the program, closing the main window and reporting copy progress. For message boxes, a
 * BoxDriver records each box shown in `seen` and answers with the clicks queued on it. Two tests
 * instead answer a real modal box from a QTimer that polls QApplication::activeModalWidget() while
 * message_box blocks. The pointer tests share QApplication's one override-cursor stack, so each
 * test must leave it empty for the ones after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "gui/box_driver.h"
#include "gui/qt_shell.h"
#include "support/scoped_language.h"

namespace riapri::gui {
namespace {

using window::Answer;
using window::Buttons;
using window::Icon;

// Each case pairs one message_box call and the click queued for it with the answer and the Qt box
// expected. For example, the first case is YesNo with Exclamation: it shows Yes|No with Qt's
// Warning icon, and clicking No returns Answer::No.
TEST(QtShell, MessageBoxesShowTextButtonsIconAndTitle) {
  struct Case {
    std::string text;
    Buttons buttons;
    Icon icon;
    std::string title;
    QMessageBox::StandardButton click;  // NoButton: the driver's default
    Answer answer;
    QMessageBox::StandardButtons shown;
    QMessageBox::Icon qt_icon;
    std::string qt_title;
  } cases[] = {
      {"Prima di continuare è preferibile scollegare tutti gli utenti\r\nContinuare?",
       Buttons::YesNo, Icon::Exclamation, "Zerbix", QMessageBox::No, Answer::No,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning, "Zerbix"},
      {"Continuare?", Buttons::YesNo, Icon::Question, "Zerbix", QMessageBox::Yes, Answer::Yes,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, "Zerbix"},
      {"APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE", Buttons::OK, Icon::Information,
       "Zerbix 2005", QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::Information,
       "Zerbix 2005"},
      {"ERRORE GENERALE, contattare l'assistenza!", Buttons::OK, Icon::Critical, "Zerbix",
       QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::Critical, "Zerbix"},
      // The default title is the application's; the text is never markup.
      {"Error 76 (Path not found) in procedure CREO_NUOVO_ANNO of Form frmRiapri <b>", Buttons::OK,
       Icon::None, "", QMessageBox::Ok, Answer::OK, QMessageBox::Ok, QMessageBox::NoIcon, "riapri"},
      {"Salvare?", Buttons::OKCancel, Icon::None, "", QMessageBox::Cancel, Answer::Cancel,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoIcon, "riapri"},
      {"Tre vie", Buttons::YesNoCancel, Icon::Question, "T", QMessageBox::Cancel, Answer::Cancel,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question, "T"},
  };
  QWidget owner;
  owner.show();
  // The empty second argument is the copy-progress sink, which only copy_progress uses.
  QtShell shell(&owner, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh driver for each case, so `seen` holds only this call's box and the size check proves
    // one box per call.
    riapri::test::BoxDriver driver;
    driver.queue(c.click);
    EXPECT_EQ(shell.message_box(c.text, c.buttons, c.icon, c.title), c.answer);
    ASSERT_EQ(driver.seen.size(), 1u);
    const auto& seen = driver.seen[0];
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.title, c.qt_title);
    EXPECT_EQ(seen.icon, c.qt_icon);
    EXPECT_EQ(seen.buttons, c.shown);
    // A question defaults to No, and Esc says No (or Cancel where it is shown).
    const bool question = (c.shown & QMessageBox::Yes) != 0;
    EXPECT_EQ(seen.default_button, question ? QMessageBox::No : QMessageBox::Ok);
    if (question) {
      EXPECT_EQ(seen.escape_button,
                c.shown & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::No);
    }
  }
}

// Both lists are sorted before comparing, so only which button texts appear is checked, not their
// order; '&' marks the mnemonic letter.
TEST(QtShell, ButtonsSpeakTheUsersLanguageAndTheCauseIsTheDetail) {
  const struct {
    const char* locale;
    Buttons buttons;
    std::vector<std::string> texts;
  } cases[] = {
      {"it_IT.UTF-8", Buttons::OK, {"OK"}},
      {"it_IT.UTF-8", Buttons::OKCancel, {"OK", "Annulla"}},
      {"it_IT.UTF-8", Buttons::YesNo, {"&Sì", "&No"}},
      {"it_IT.UTF-8", Buttons::YesNoCancel, {"&Sì", "&No", "Annulla"}},
      {"C.UTF-8", Buttons::YesNoCancel, {"&Yes", "&No", "Cancel"}},
      {"C.UTF-8", Buttons::OKCancel, {"OK", "Cancel"}},
  };
  QWidget owner;
  owner.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The language is set before the shell is built, inside the loop, so each shell is made under
    // its case's locale.
    riapri::test::ScopedLanguage language(c.locale);
    QtShell shell(&owner, {});
    riapri::test::BoxDriver driver;
    // No click is queued, so the driver answers by its own default; only the texts matter here.
    shell.message_box("Continuare?", c.buttons, Icon::Question, "Zerbix");
    ASSERT_EQ(driver.seen.size(), 1u);
    auto texts = driver.seen[0].button_texts;
    std::sort(texts.begin(), texts.end());
    auto expected = c.texts;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
    // Without explain_next_box, a box carries no detail.
    EXPECT_EQ(driver.seen[0].detail, "");
  }
  // The cause goes with the next box only, behind a button in the user's
  // language.
  for (const auto& [locale, details] :
       {std::pair{"it_IT.UTF-8", "Mostra dettagli..."}, std::pair{"C.UTF-8", "Show Details..."}}) {
    riapri::test::ScopedLanguage language(locale);
    QtShell shell(&owner, {});
    riapri::test::BoxDriver driver;
    // The detail belongs to the next message_box only: the first box shows it behind the details
    // button, and the second, at the "Altro" call, has none.
    shell.explain_next_box("Error 76 (path not found for the archive dati.mdb)");
    shell.message_box("ERRORE GENERALE, contattare l'assistenza!", Buttons::OK, Icon::Critical,
                      "Zerbix");
    shell.message_box("Altro", Buttons::OK, Icon::None, "");
    ASSERT_EQ(driver.seen.size(), 2u);
    EXPECT_EQ(driver.seen[0].text, "ERRORE GENERALE, contattare l'assistenza!");
    EXPECT_EQ(driver.seen[0].detail, "Error 76 (path not found for the archive dati.mdb)");
    EXPECT_EQ(driver.seen[0].details_button, details);
    EXPECT_EQ(driver.seen[1].detail, "");
  }
}

// The timer fires every 5 ms while message_box blocks in the modal loop; `pressed` makes it send
// Escape once, to the first modal widget it finds.
TEST(QtShell, EscapeOnAQuestionAnswersNo) {
  QWidget owner;
  owner.show();
  QtShell shell(&owner, {});
  bool pressed = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget(); box && !pressed) {
      pressed = true;
      QTest::keyClick(box, Qt::Key_Escape);
    }
  });
  timer.start(5);
  EXPECT_EQ(shell.message_box("Continuare?", Buttons::YesNo, Icon::Question, ""), Answer::No);
  EXPECT_TRUE(pressed);
}

// The override cursor starts null, so each test must leave none behind. Two Hourglass calls
// followed by one Default end with no override, which shows the second call did not push another.
// Default with nothing set stays a no-op.
TEST(QtShell, HourglassIsOneApplicationWideOverride) {
  QWidget owner;
  QtShell shell(&owner, {});
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  shell.set_pointer(window::Pointer::Hourglass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(shell.pointer(), window::Pointer::Hourglass);
  shell.set_pointer(window::Pointer::Hourglass);  // twice is still one override
  shell.set_pointer(window::Pointer::Default);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(shell.pointer(), window::Pointer::Default);
  shell.set_pointer(window::Pointer::Default);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Destroying the shell while the hourglass is set must pop the override, or the null check at the
// start of the hourglass test would fail in later runs.
TEST(QtShell, ShellLeftWithTheHourglassRestoresThePointer) {
  {
    QWidget owner;
    QtShell shell(&owner, {});
    shell.set_pointer(window::Pointer::Hourglass);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtShell, ArrowWhileABoxWaitsUnderTheHourglass) {
  QWidget owner;
  owner.show();
  QtShell shell(&owner, {});
  shell.set_pointer(window::Pointer::Hourglass);
  // This starts as WaitCursor, so if the timer never sees the box the expectation on `during`
  // fails.
  Qt::CursorShape during = Qt::WaitCursor;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      during = QApplication::overrideCursor()->shape();
      box->button(QMessageBox::Ok)->click();
    }
  });
  timer.start(5);
  shell.message_box("Attendere", Buttons::OK, Icon::Information, "");
  EXPECT_EQ(during, Qt::ArrowCursor);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  shell.set_pointer(window::Pointer::Default);
}

// end_program does not return: it throws ProgramEnd carrying the status passed in.
TEST(QtShell, EndProgramThrowsProgramEnd) {
  QWidget owner;
  QtShell shell(&owner, {});
  try {
    shell.end_program(2);
    FAIL() << "end_program returned";
  } catch (const window::ProgramEnd& e) {
    EXPECT_EQ(e.status, 2);
  }
}

// The close is deferred: the owner is still visible right after the call, and only the next
// processEvents runs it.
TEST(QtShell, CloseMainWindowClosesOnceBackInTheEventLoop) {
  QWidget owner;
  owner.show();
  QtShell shell(&owner, {});
  shell.close_main_window();
  EXPECT_TRUE(owner.isVisible());  // not inside the caller's handler
  QCoreApplication::processEvents();
  EXPECT_FALSE(owner.isVisible());
}

// A null owner is enough for copy_progress, which hands done and total to the sink unchanged.
TEST(QtShell, CopyProgressGoesToTheSink) {
  std::uint64_t done = 0, total = 0;
  QtShell shell(nullptr, [&](std::uint64_t d, std::uint64_t t) {
    done = d;
    total = t;
  });
  shell.copy_progress(7, 9);
  EXPECT_EQ(done, 7u);
  EXPECT_EQ(total, 9u);
}

}  // namespace
}  // namespace riapri::gui
