#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "gui/box_driver.h"
#include "gui/carry_over_dialog.h"
#include "gui/dialog_support.h"
#include "gui/event_loop.h"
#include "gui/main_window.h"
#include "support/archive_sql.h"
#include "support/installation_fixture.h"
#include "support/scoped_language.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {
namespace {

using riapri::test::BoxDriver;
using riapri::test::spin_until;

// Closes every dialog of the window that opens while it lives (a QDialog
// that is no message box), recording its objectName.
class DialogCloser {
 public:
  DialogCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (d == nullptr || qobject_cast<QMessageBox*>(d) != nullptr) return;
      if (d->property("riapri_closed").toBool()) return;
      d->setProperty("riapri_closed", true);
      opened.push_back(d->objectName().toStdString());
      QTimer::singleShot(50, d, [d] { d->reject(); });
    });
    timer_.start();
  }
  std::vector<std::string> opened;

 private:
  QTimer timer_;
};

// The summary after a run offers the next steps as its own buttons, with
// Close as the default and Esc's; the step clicked opens its dialog.
TEST(NextSteps, TheRunsSummaryOffersRiportiAndVerificaAndOpensTheOneClicked) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  BoxDriver boxes;
  boxes.queue_step("Riporti di apertura...");
  DialogCloser dialogs;
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  riapri::test::wait_for_run_end(w);
  spin_until([&] { return !dialogs.opened.empty(); });

  const BoxDriver::Seen& summary = boxes.seen.back();
  EXPECT_EQ(summary.step_texts, (std::vector<std::string>{"Riporti di apertura...", "Verifica"}));
  EXPECT_EQ(summary.default_button, QMessageBox::Close);
  EXPECT_EQ(summary.escape_button, QMessageBox::Close);
  EXPECT_NE(summary.text.find("Riporti di apertura..."), std::string::npos) << summary.text;
  EXPECT_EQ(dialogs.opened, std::vector<std::string>{"carryOverDialog"});
  EXPECT_EQ(form.next_step, window::NextStep::None);
}

// Riporta asks once, naming each ticked company and what it will carry,
// and neither it nor its question is the default: Enter never carries.
// Answered No nothing is carried; answered Yes, the end offers Verifica and
// Stampa / PDF, and the report says each company is reopened and carried.
TEST(NextSteps, RiportaAsksOnceDefaultingToNoThenOffersVerificaAndStampa) {
  riapri::test::RolledOverWindow f;
  const int year = f.next_year();
  CarryOverDialog d(*f.window);
  d.show();
  EXPECT_FALSE(d.run_button()->isDefault());
  EXPECT_FALSE(d.run_button()->autoDefault());
  for (int i = 0; i < d.companies()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = d.companies()->topLevelItem(i);
    item->setCheckState(0, item->text(0).toInt() == 7 ? Qt::Unchecked : Qt::Checked);
  }
  const auto run = [&d] {
    bool finished = false;
    QObject::connect(&d, &CarryOverDialog::carryOversFinished, [&finished] { finished = true; });
    QTest::mouseClick(d.run_button(), Qt::LeftButton);
    spin_until([&] { return finished; });
  };
  const auto movements = [&f, year](int company) {
    return riapri::test::ArchiveSql(f.archive(company, year))
        .integer("select count(*) from MOV_MAG where TipoMov = 'RIAPERTURA'");
  };
  {
    BoxDriver boxes;
    boxes.queue(QMessageBox::No);
    run();
    ASSERT_EQ(boxes.seen.size(), 1u);
    const BoxDriver::Seen& question = boxes.seen[0];
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.default_button, QMessageBox::No);
    EXPECT_EQ(question.escape_button, QMessageBox::No);
    EXPECT_TRUE(
        question.text.starts_with("Carry over into the new year " + std::to_string(year) + ":"))
        << question.text;
    for (const char* company : {"company 1 (", "company 3 ("}) {
      const auto at = question.text.find(company);
      ASSERT_NE(at, std::string::npos) << question.text;
      EXPECT_NE(question.text.find("): the opening stock; the open items", at), std::string::npos)
          << question.text;
    }
    EXPECT_EQ(question.text.find("company 7"), std::string::npos) << question.text;
    EXPECT_EQ(d.message()->text().toStdString(), "Nothing was carried.");
    EXPECT_EQ(movements(1), 0);
    EXPECT_EQ(movements(3), 0);
  }
  {
    BoxDriver boxes;  // Yes, then Close
    run();
    ASSERT_EQ(boxes.seen.size(), 2u);
    const BoxDriver::Seen& end = boxes.seen[1];
    EXPECT_EQ(end.step_texts, (std::vector<std::string>{"Verifica", "Stampa / PDF..."}));
    EXPECT_EQ(end.default_button, QMessageBox::Close);
    EXPECT_EQ(end.text, "Carry-overs done; every check holds.");
    EXPECT_GT(movements(1), 0);
    const std::string report = d.report()->toPlainText().toStdString();
    for (const char* company : {"Company 1: ", "Company 3: "}) {
      const auto at = report.find(company);
      ASSERT_NE(at, std::string::npos) << report;
      const std::string block = report.substr(at, report.find("\n\n", at) - at);
      EXPECT_TRUE(block.ends_with("reopened and carried over")) << block;
    }
  }
}

}  // namespace
}  // namespace riapri::gui
