/*
 * Drives the Qt main window over a loaded form and checks that it mirrors the form. The checks
 * cover geometry from the control table in twips, start states, cmd's tooltip when disabled, the
 * contrast of disabled ticks and the event list's scrolling and painting. They also cover running
 * cmd off the GUI thread, with its boxes, close requests and copy bar. The WindowTest fixture
 * builds each form with a fixed clock and version, so the years and dates shown are predictable.
 * Every test calls open before it touches form_ or window_.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "gui/box_driver.h"
#include "gui/event_list_model.h"
#include "gui/event_list_view.h"
#include "gui/event_loop.h"
#include "gui/main_window.h"
#include "platform/db/recordset.h"
#include "support/fixed_clock.h"
#include "support/fixed_version_source.h"
#include "support/scoped_language.h"
#include "window/controls.h"
#include "window/form.h"
#include "window/load_step.h"

namespace riapri::gui {
namespace {

using window::ControlInfo;
using window::ControlKind;

// Converts a UTF-8 view with an explicit length, so the view need not be NUL-terminated.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A loaded form and its window; `on_execute` is what cmd runs.
class WindowTest : public ::testing::Test {
 protected:
  // Each call sets the clock to `today`, then builds a new environment pointing at the fixture's
  // clock and version, a new form run through the load step, and a new window shown on screen.
  void open(MainWindow::ExecuteHandler on_execute = {},
            platform::os::LocalDateTime today = {2024, 3, 15, 10, 0, 0}) {
    clock_.set(today);
    window::Environment env;
    env.clock = &clock_;
    env.version = &version_;
    form_ = std::make_unique<window::Form>(std::move(env));
    window::load_form(*form_);
    window_ = std::make_unique<MainWindow>(*form_, std::move(on_execute));
    window_->show();
  }
  // Looks a control up by its form name. An unknown name fails the test through EXPECT_NE but
  // still returns null, and a widget of another type also yields null from qobject_cast.
  template <typename W>
  W* widget(std::string_view name) {
    QWidget* w = window_->control_widget(name);
    EXPECT_NE(w, nullptr) << name;
    return qobject_cast<W*>(w);
  }
  // Uses the window's own vertical DPI, so the expected pixel sizes follow the screen the test
  // runs on.
  int px(int twips) { return twips_to_pixels(twips, window_->logicalDpiY()); }

  platform::os::FixedClock clock_{{}};
  platform::os::FixedVersionSource version_{{2, 6, 1}};
  std::unique_ptr<window::Form> form_;
  std::unique_ptr<MainWindow> window_;
};

// 1440 twips make an inch, so at 96 DPI 15 twips make a pixel: 12255 gives 817, 9465 gives 631 and
// 240 gives 16, or 32 at 192 DPI. 255 twips at 144 DPI are 255 × 144 / 1440 = 25.5, which must
// round up to 26.
TEST(Twips, FifteenToAPixelAt96DpiScaledWithTheScreen) {
  EXPECT_EQ(twips_to_pixels(12255, 96), 817);
  EXPECT_EQ(twips_to_pixels(9465, 96), 631);
  EXPECT_EQ(twips_to_pixels(240, 96), 16);
  EXPECT_EQ(twips_to_pixels(240, 192), 32);
  EXPECT_EQ(twips_to_pixels(255, 144), 26);  // 25.5 rounds up
}

// Walks the whole control table and checks, for each control, its name, pixel rectangle, parent,
// boldness and a caption suited to its kind. lblArt's text is left out because it shows progress
// and starts empty.
TEST_F(WindowTest, ShowsEveryControlWithItsCaptionAndGeometry) {
  open();
  EXPECT_EQ(window_->windowTitle(), "Creazione nuovo anno Contabile e Magazzino by Zerbix");
  EXPECT_EQ(window_->size(), QSize(px(window::kClientWidth), px(window::kClientHeight)));
  // The window fills its background with this orange, which is why autoFillBackground must be on.
  EXPECT_EQ(window_->palette().color(QPalette::Window), QColor(255, 128, 0));
  EXPECT_TRUE(window_->autoFillBackground());
  EXPECT_FALSE(window_->windowIcon().isNull());

  for (const ControlInfo& info : window::control_table()) {
    SCOPED_TRACE(std::string(info.name));
    QWidget* w = window_->control_widget(info.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), q(info.name));
    EXPECT_EQ(w->geometry(), QRect(px(info.left), px(info.top), px(info.width), px(info.height)));
    // Controls of Frame1 and Picture1 must be children of those widgets; every other control sits
    // directly on the window, named frmRiapri.
    const char* parent = info.parent == window::ControlParent::Frame1     ? "Frame1"
                         : info.parent == window::ControlParent::Picture1 ? "Picture1"
                                                                          : "frmRiapri";
    EXPECT_EQ(w->parentWidget()->objectName(), parent);
    EXPECT_EQ(w->font().bold(), info.bold);
    switch (info.kind) {
      case ControlKind::Label:
        if (info.name != "lblArt") {
          EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), q(info.caption));
        }
        // Plain text makes a caption with markup show as written, as the mirror test checks with a
        // bold tag and an ampersand.
        EXPECT_EQ(qobject_cast<QLabel*>(w)->textFormat(), Qt::PlainText);
        break;
      case ControlKind::Button:
        EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), q(info.caption));
        break;
      case ControlKind::CheckBox:
        EXPECT_EQ(qobject_cast<QCheckBox*>(w)->text(), q(info.caption));
        EXPECT_EQ(w->palette().color(QPalette::WindowText), Qt::white);
        break;
      case ControlKind::Frame:
        EXPECT_EQ(qobject_cast<QGroupBox*>(w)->title(), q(info.caption));
        break;
      case ControlKind::Picture:
        // A picture control is a label that must have its pixmap loaded.
        EXPECT_FALSE(qobject_cast<QLabel*>(w)->pixmap().isNull());
        break;
      default:
        break;
    }
  }
}

// Checks the state the load step leaves. The source combo has two fixed entries and the year boxes
// are set. chklog is ticked but hidden. The five step boxes are visible, unticked and disabled.
TEST_F(WindowTest, StartStatesAfterTheLoadStep) {
  open();
  auto* combo = widget<QComboBox>("cmbSorgente");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "LOCAL");
  EXPECT_EQ(combo->itemText(1), "SERVER");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_FALSE(combo->isEditable());

  for (auto [name, year] : {std::pair{"txtDbOld", "2023"}, std::pair{"txtDbNew", "2024"}}) {
    auto* t = widget<QLineEdit>(name);
    EXPECT_EQ(t->text(), year);
    EXPECT_TRUE(t->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(t->palette().color(QPalette::Text), QColor(0, 0, 192));
    EXPECT_FALSE(t->isReadOnly());
  }
  EXPECT_TRUE(widget<QPushButton>("cmd")->isEnabled());
  EXPECT_TRUE(widget<QPushButton>("cmdChiudi")->isEnabled());

  auto* log = widget<QCheckBox>("chklog");
  EXPECT_TRUE(log->isChecked());
  EXPECT_FALSE(log->isVisible());
  EXPECT_FALSE(widget<QCheckBox>("chkArvex")->isChecked());
  EXPECT_TRUE(widget<QCheckBox>("chkArvex")->isEnabled());
  for (const char* step : {"chkCopia", "chkRipristinoMagazzino", "chkInizializzazione",
                           "chkCreazioneMagazzino", "chkCreazioneMovimContabili"}) {
    auto* c = widget<QCheckBox>(step);
    EXPECT_FALSE(c->isChecked()) << step;
    EXPECT_FALSE(c->isEnabled()) << step;
    EXPECT_TRUE(c->isVisible()) << step;
  }
  EXPECT_EQ(widget<QLabel>("lblAziendaLavorata")->text(), "1");
  EXPECT_EQ(widget<QLabel>("lblNumAzienda")->text(), "1");
  EXPECT_TRUE(widget<QLabel>("lblNumAzienda")->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(widget<QLabel>("Label7")->alignment() & Qt::AlignRight);
  EXPECT_NE(widget<QLabel>("lblAzienda")->frameShape(), QFrame::NoFrame);

  auto* art = widget<QLabel>("lblArt");
  EXPECT_EQ(art->text(), "");
  EXPECT_TRUE(art->autoFillBackground());
  EXPECT_EQ(art->palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_EQ(art->palette().color(QPalette::WindowText), Qt::white);
  EXPECT_FALSE(widget<QLabel>("Label3")->autoFillBackground());
  EXPECT_EQ(widget<QLabel>("Label3")->palette().color(QPalette::WindowText), Qt::white);

  auto* list = window_->event_list();
  EXPECT_EQ(list, widget<EventListView>("lstEventi"));
  EXPECT_EQ(list->model()->rowCount(), 0);
  // Event lines are drawn in the highlight colour, because the list's Text colour is set to its
  // Highlight colour.
  EXPECT_EQ(list->palette().color(QPalette::Text), list->palette().color(QPalette::Highlight));
}

// When today falls outside the new year, cmd is grey and its tooltip says why. After the new year,
// the tooltip names the closing-year option to start with. Before it, the tooltip gives the day
// the new year opens.
TEST_F(WindowTest, CmdDisabledOutsideTheNewYear) {
  // The tooltip is compared in Italian, so the language is fixed for the length of the test.
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  open({}, {2025, 1, 1, 0, 0, 0});
  EXPECT_FALSE(widget<QPushButton>("cmd")->isEnabled());
  // The grey button tells why and how to move the years.
  EXPECT_EQ(widget<QPushButton>("cmd")->toolTip(),
            "Oggi (01/01/2025) è fuori dal nuovo esercizio 2024: per aprire l'esercizio 2025 "
            "avviare riapri con --closing-year 2024");
  // Before the new year: from which day it opens.
  window_.reset();
  // The old window is reset first because open replaces form_ before window_, and the old window
  // still refers to the old form.
  open({}, {2023, 12, 30, 0, 0, 0});
  EXPECT_EQ(widget<QPushButton>("cmd")->toolTip(),
            "Oggi (30/12/2023) è prima del nuovo esercizio 2024: si potrà aprire dal 01/01/2024");
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
  // Relative luminance: sRGB channel values at or below 0.03928 are divided by 12.92, higher ones
  // follow the 2.4 power curve, and the channels are then weighted by 0.2126, 0.7152 and 0.0722.
  auto luminance = [](const QColor& c) {
    auto lin = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // (lighter + 0.05) / (darker + 0.05) runs from 1 for equal colours to 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each checkbox in the table is disabled and ticked, then its disabled palette is measured. The
// tick must reach 4.5:1 against its square, and the square 1.5:1 against the orange. boxes counts
// them, so a table with no checkbox fails instead of passing.
TEST_F(WindowTest, DisabledTicksStandOut) {
  open();
  int boxes = 0;
  for (const ControlInfo& info : window::control_table()) {
    if (info.kind != ControlKind::CheckBox) continue;
    auto* box = widget<QCheckBox>(info.name);
    ASSERT_NE(box, nullptr);
    box->setEnabled(false);
    box->setCheckState(Qt::Checked);
    const QPalette& p = box->palette();
    // The tick (Text) on its square (Base), and the square on the orange.
    EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::Text),
                       p.color(QPalette::Disabled, QPalette::Base)),
              4.5)
        << info.name;
    EXPECT_GE(contrast(p.color(QPalette::Disabled, QPalette::Base),
                       QColor(window::kOrange.red, window::kOrange.green, window::kOrange.blue)),
              1.5)
        << info.name;
    ++boxes;
  }
  EXPECT_GT(boxes, 0);
}

// Changes to the form's fields reach the widgets only through changed(). set_progress repaints
// without that call.
TEST_F(WindowTest, MirrorsTheModelAfterEachChange) {
  open();
  // Markup and an ampersand must come through as plain text, not formatted and not taken as a
  // mnemonic.
  form_->lblAzienda.caption = "<b>ROSSI & FIGLI</b>";
  form_->lblAziendaLavorata.caption = "3";
  form_->lblNumAzienda.caption = "7";
  form_->chkCopia.value = 1;
  form_->cmd.enabled = false;
  form_->cmdChiudi.enabled = false;
  form_->txtDbOld.locked = true;
  form_->changed();

  EXPECT_EQ(widget<QLabel>("lblAzienda")->text(), "<b>ROSSI & FIGLI</b>");
  EXPECT_EQ(widget<QLabel>("lblAziendaLavorata")->text(), "3");
  EXPECT_EQ(widget<QLabel>("lblNumAzienda")->text(), "7");
  EXPECT_TRUE(widget<QCheckBox>("chkCopia")->isChecked());
  EXPECT_FALSE(widget<QPushButton>("cmd")->isEnabled());
  EXPECT_FALSE(widget<QPushButton>("cmdChiudi")->isEnabled());
  EXPECT_TRUE(widget<QLineEdit>("txtDbOld")->isReadOnly());

  form_->set_progress("COPIA IN CORSO...");  // records the event and repaints by itself
  EXPECT_EQ(widget<QLabel>("lblArt")->text(), "COPIA IN CORSO...");
  QAbstractItemModel* m = window_->event_list()->model();
  ASSERT_EQ(m->rowCount(), 1);
  // lblArt shows the progress as given, but the event list holds it in lower case.
  EXPECT_EQ(m->index(0, 0).data().toString(), "copia in corso...");
}

TEST_F(WindowTest, ForwardsTheUsersChoicesToTheModel) {
  open();
  auto* arvex = widget<QCheckBox>("chkArvex");
  QTest::mouseClick(arvex, Qt::LeftButton, {}, QPoint(6, arvex->height() / 2));
  EXPECT_EQ(form_->chkArvex.value, 1);

  auto* combo = widget<QComboBox>("cmbSorgente");
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(form_->cmbSorgente_index, 1);
  EXPECT_EQ(form_->cmbSorgente.caption, "SERVER");

  // A step box cannot be ticked by the user.
  auto* step = widget<QCheckBox>("chkCopia");
  QTest::mouseClick(step, Qt::LeftButton, {}, QPoint(6, step->height() / 2));
  EXPECT_EQ(form_->chkCopia.value, 0);
  EXPECT_FALSE(step->isChecked());
}

// With a hundred thousand lines, every row reaches the model and the view stays at the end. Its
// first shown row is therefore 100000 minus the visible rows, and a point in the bottom row hits
// row 99999. Grabbing the viewport must still give an image.
TEST_F(WindowTest, EventListTakesAHundredThousandLines) {
  open();
  for (int i = 0; i < 100000; ++i) form_->set_progress("EVENTO " + std::to_string(i));
  QAbstractItemModel* m = window_->event_list()->model();
  ASSERT_EQ(m->rowCount(), 100000);
  EXPECT_EQ(m->index(0, 0).data().toString(), "evento 0");
  EXPECT_EQ(m->index(99999, 0).data().toString(), "evento 99999");
  EventListView* view = window_->event_list();
  EXPECT_EQ(view->row_count(), 100000);
  // The list follows the new lines.
  EXPECT_EQ(view->first_visible_row(), 100000 - view->visible_rows());
  // One pixel below the top of the last visible row, which starts at (visible_rows - 1) ×
  // row_height.
  EXPECT_EQ(view->row_at(QPoint(2, (view->visible_rows() - 1) * view->row_height() + 1)), 99999);
  QApplication::processEvents();
  EXPECT_FALSE(view->viewport()->grab().isNull());
}

// The list follows the newest line until the user scrolls up, and stays
// where the user put it then; End brings it back, and it follows again.
TEST_F(WindowTest, EventListFollowsTheNewestLineUnlessScrolledUp) {
  open();
  EventListView* view = window_->event_list();
  // Five rows plus the frame on both sides, so after 20 lines rows 15 to 19 are in sight.
  view->resize(300, 5 * view->row_height() + 2 * view->frameWidth());
  for (int i = 0; i < 20; ++i) form_->set_progress("RIGA " + std::to_string(i));
  EXPECT_EQ(view->first_visible_row(), 15);
  EXPECT_TRUE(view->at_bottom());

  view->setFocus();
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_EQ(view->first_visible_row(), 0);
  form_->set_progress("RIGA 20");
  EXPECT_EQ(view->first_visible_row(), 0);  // the user's place is kept

  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->first_visible_row(), 16);
  EXPECT_EQ(view->current_row(), 20);
  form_->set_progress("RIGA 21");
  EXPECT_EQ(view->first_visible_row(), 17);

  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->current_row(), 19);
  // From row 19, PageUp moves up one page of five rows to 14, and the view scrolls so that 14 is
  // at the top.
  QTest::keyClick(view, Qt::Key_PageUp);
  EXPECT_EQ(view->current_row(), 14);
  EXPECT_EQ(view->first_visible_row(), 14);
}

// A line wider than the list scrolls sideways and shows its whole text as
// the tooltip; a short one has none.
TEST_F(WindowTest, EventListScrollsSidewaysAndShowsCutLinesWhole) {
  open();
  EventListView* view = window_->event_list();
  // 200 pixels is narrower than 200 X's, so the horizontal bar gets a range, while BREVE in the
  // first row fits and has no cut text.
  view->resize(200, 5 * view->row_height() + 2 * view->frameWidth());
  form_->set_progress("BREVE");
  const std::string long_line(200, 'X');
  form_->set_progress(long_line);
  EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_TRUE(view->cut_text_at(QPoint(2, 1)).isEmpty());
  EXPECT_EQ(view->cut_text_at(QPoint(2, view->row_height() + 1)).toStdString(),
            std::string(200, 'x'));  // events are recorded in lower case
}

TEST_F(WindowTest, EventListPaintsTheVisibleLinesInTheHighlightColour) {
  open();
  EventListView* view = window_->event_list();
  view->resize(300, 5 * view->row_height() + 2 * view->frameWidth());
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
  for (int i = 0; i < 8; ++i) form_->set_progress("RIGA " + std::to_string(i));
  EXPECT_EQ(view->visible_rows(), 5);
  // Eight lines in five visible rows leave three to scroll, so the maximum is 3 and, following the
  // end, the first shown row is 3.
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 3);
  const QColor text = view->palette().color(QPalette::Text);
  QImage shown = view->viewport()->grab().toImage();
  // A row counts as painted in the text colour if any of its pixels is within a summed channel
  // difference of 90 from that colour, which allows for antialiased edges.
  auto has_text_colour = [&](int row) {
    for (int y = row * view->row_height(); y < (row + 1) * view->row_height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);  // glyphs are antialiased
        if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                std::abs(c.blue() - text.blue()) <
            90) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(has_text_colour(0));
  EXPECT_TRUE(has_text_colour(4));

  // A click selects a line: the second shown, the list having followed the
  // newest lines to the end.
  EXPECT_EQ(view->first_visible_row(), 3);
  // A y of row_height + 2 falls in the second shown row, which is row 4 when row 3 is at the top.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->row_height() + 2));
  EXPECT_EQ(view->current_row(), 4);
}

// cmd runs the handler with the window's own form and shell. Its single event shows in the list,
// and a run that ends normally leaves no end status.
TEST_F(WindowTest, CmdRunsTheHandlerWithFormAndShell) {
  window::Form* seen_form = nullptr;
  window::Shell* seen_shell = nullptr;
  open([&](window::Form& f, window::Shell& s) {
    seen_form = &f;
    seen_shell = &s;
    f.set_progress("Fatto");
  });
  QTest::mouseClick(widget<QPushButton>("cmd"), Qt::LeftButton);
  // The run works off the GUI thread, so the event loop must spin until it ends before its effects
  // are read.
  riapri::test::wait_for_run_end(*window_);
  EXPECT_EQ(seen_form, form_.get());
  EXPECT_EQ(seen_shell, &window_->shell());
  EXPECT_EQ(window_->event_list()->model()->rowCount(), 1);
  EXPECT_FALSE(window_->end_status().has_value());
}

// cmdChiudi emits programEnded once with status 0, records the same status and hides the window.
TEST_F(WindowTest, CmdChiudiEndsTheProgram) {
  open();
  QSignalSpy ended(window_.get(), &MainWindow::programEnded);
  QTest::mouseClick(widget<QPushButton>("cmdChiudi"), Qt::LeftButton);
  ASSERT_EQ(ended.count(), 1);
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_EQ(window_->end_status(), 0);
  EXPECT_FALSE(window_->isVisible());
}

// A status the run passes to end_program becomes the window's end status, and the window closes.
TEST_F(WindowTest, EndProgramInsideTheRunEndsWithItsStatus) {
  open([](window::Form&, window::Shell& s) { s.end_program(3); });
  QTest::mouseClick(widget<QPushButton>("cmd"), Qt::LeftButton);
  riapri::test::wait_for_run_end(*window_);
  EXPECT_EQ(window_->end_status(), 3);
  EXPECT_FALSE(window_->isVisible());
}

// Closing through the window's close box ends no program, so end_status stays empty.
TEST_F(WindowTest, CloseBoxClosesTheWindow) {
  open();
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->end_status().has_value());
}

// Notes each close request that reaches a widget.
class CloseRequests : public QObject {
 public:
  int seen = 0;
  // Returns false so the close event still reaches the window; the filter only counts it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++seen;
    return false;
  }
};

// A close asked for during a run must wait for the run's end. The run blocks on the future until
// the GUI thread has seen the close event and passed in whether the window was still visible. The
// window must be hidden only after the run ends.
TEST_F(WindowTest, CloseDuringTheRunWaitsForItsEnd) {
  bool open_during_run = false;
  std::promise<bool> visible_after_request;
  open([&, visible = visible_after_request.get_future().share()](window::Form&,
                                                                 window::Shell& s) mutable {
    s.close_main_window();
    // The window has had the request while the run works.
    open_during_run = visible.get();
  });
  CloseRequests requests;
  window_->installEventFilter(&requests);
  QTest::mouseClick(widget<QPushButton>("cmd"), Qt::LeftButton);
  // Spins until the request has arrived as a close event, so the visibility passed next is read
  // after it.
  riapri::test::spin_until([&] { return requests.seen > 0; });
  visible_after_request.set_value(window_->isVisible());
  riapri::test::wait_for_run_end(*window_);
  EXPECT_TRUE(open_during_run);
  EXPECT_FALSE(window_->isVisible());
}

// While the handler blocks on its future, the GUI thread keeps handling events. The run's reports
// show, and clicks on cmd, cmdChiudi and chkArvex do nothing. After release, the final form state
// is mirrored.
TEST_F(WindowTest, TheWindowAnswersWhileTheRunWorks) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  std::promise<void> release;
  int runs = 0;
  open([&runs, released = release.get_future().share()](window::Form& f, window::Shell& s) {
    // On the GUI thread the wait below would freeze the window for good.
    ASSERT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
    ++runs;
    f.set_progress("ATTESA");
    // 50 of 200 is 25%, which the bar shows as its text.
    s.copy_progress(50, 200);
    released.wait();  // until the GUI thread, still answering, lets it go
    f.lblAzienda.caption = "ROSSI";
    f.chkCopia.value = 1;
    f.cmd.enabled = false;
    f.set_progress("FATTO");
  });
  auto* cmd = widget<QPushButton>("cmd");
  QTest::mouseClick(cmd, Qt::LeftButton);
  ASSERT_TRUE(window_->running());

  // What the waiting run reported reaches the window.
  QLabel* progress = widget<QLabel>("lblArt");
  riapri::test::spin_until(
      [&] { return progress->text() == "ATTESA" && window_->copy_bar()->isVisible(); });
  EXPECT_EQ(window_->event_list()->model()->rowCount(), 1);
  EXPECT_EQ(window_->copy_bar()->text(), "copia archivi: 25%");

  // The buttons and the user's input do nothing while the run works, even
  // where the form leaves them enabled.
  QTest::mouseClick(cmd, Qt::LeftButton);
  QTest::mouseClick(widget<QPushButton>("cmdChiudi"), Qt::LeftButton);
  auto* arvex = widget<QCheckBox>("chkArvex");
  QTest::mouseClick(arvex, Qt::LeftButton, {}, QPoint(6, arvex->height() / 2));
  // The click is refused on screen here; the check after the run shows the form kept 0 too.
  EXPECT_FALSE(arvex->isChecked());
  EXPECT_FALSE(window_->end_status().has_value());
  EXPECT_TRUE(window_->isVisible());

  release.set_value();
  riapri::test::wait_for_run_end(*window_);
  // The second click on cmd during the run started no second run.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(form_->chkArvex.value, 0);
  // The final state reaches the window.
  EXPECT_EQ(progress->text(), "FATTO");
  EXPECT_EQ(widget<QLabel>("lblAzienda")->text(), "ROSSI");
  EXPECT_TRUE(widget<QCheckBox>("chkCopia")->isChecked());
  EXPECT_FALSE(cmd->isEnabled());
  QAbstractItemModel* m = window_->event_list()->model();
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->index(1, 0).data().toString(), "fatto");
}

// A box asked for from the worker is shown on the GUI thread, and BoxDriver answers it with No.
// The hourglass the run set stays after the run ends, until the shell sets Default.
TEST_F(WindowTest, ABoxAskedByTheRunIsShownAndAnsweredOnTheGuiThread) {
  riapri::test::BoxDriver boxes;
  boxes.queue(QMessageBox::No);
  bool on_worker = false;
  window::Answer answer = window::Answer::Yes;
  open([&](window::Form&, window::Shell& s) {
    on_worker = QThread::currentThread() != QCoreApplication::instance()->thread();
    s.set_pointer(window::Pointer::Hourglass);
    s.explain_next_box("la causa");
    answer = s.message_box("Continuare?", window::Buttons::YesNo, window::Icon::Question, "Zerbix");
  });
  QTest::mouseClick(widget<QPushButton>("cmd"), Qt::LeftButton);
  riapri::test::wait_for_run_end(*window_);
  EXPECT_TRUE(on_worker);
  EXPECT_EQ(answer, window::Answer::No);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, "Continuare?");
  EXPECT_EQ(boxes.seen[0].title, "Zerbix");
  EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(boxes.seen[0].detail, "la causa");
  ASSERT_NE(QApplication::overrideCursor(), nullptr);  // the run's hourglass
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  window_->shell().set_pointer(window::Pointer::Default);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Destroying the window while the run waits for its box makes the box answer No. The run then
// finishes before destruction returns, so the form already holds the run's progress and its one
// lower-cased event.
TEST_F(WindowTest, AWindowDestroyedDuringTheRunLetsItFinish) {
  window::Answer answer = window::Answer::Yes;
  open([&](window::Form& f, window::Shell& s) {
    answer = s.message_box("Continuare?", window::Buttons::YesNo, window::Icon::Question, "");
    f.set_progress("DOPO");
  });
  QTest::mouseClick(widget<QPushButton>("cmd"), Qt::LeftButton);
  ASSERT_TRUE(window_->running());
  // The reset comes right after the click, with no event processing in between, so the box never
  // appears.
  window_.reset();  // before the GUI thread could show the box
  // The box went unanswered, as if dismissed, and the run ended before the
  // window did.
  EXPECT_EQ(answer, window::Answer::No);
  EXPECT_EQ(form_->progress(), "DOPO");
  EXPECT_EQ(form_->events().lines(), std::vector<std::string>{"dopo"});
}

// The bar stays hidden until the first copy_progress. 50 of 200 gives 25%, with value × 4 equal to
// maximum, and 0 of 0 puts the bar at its minimum. Copy progress adds no event to the list.
TEST_F(WindowTest, CopyProgressShowsOnTheBar) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  open();
  QProgressBar* bar = window_->copy_bar();
  ASSERT_NE(bar, nullptr);
  // Hidden until the first copy starts, then it says what it measures.
  EXPECT_FALSE(bar->isVisible());
  window_->shell().copy_progress(50, 200);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->isTextVisible());
  EXPECT_EQ(bar->text(), "copia archivi: 25%");
  EXPECT_EQ(bar->value() * 4, bar->maximum());
  window_->shell().copy_progress(0, 0);
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(form_->events().size(), 0u);  // progress of a copy is not an event
}

}  // namespace
}  // namespace riapri::gui
