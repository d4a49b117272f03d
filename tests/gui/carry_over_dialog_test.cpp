#include "gui/carry_over_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "accounting/carry_mark.h"
#include "gui/box_driver.h"
#include "gui/dialog_support.h"
#include "platform/fs/installation_lock.h"
#include "run/installation.h"
#include "support/archive_sql.h"
#include "support/scoped_language.h"

namespace riapri::gui {
namespace {

using riapri::test::ArchiveSql;
using riapri::test::BoxDriver;
using riapri::test::RolledOverWindow;
using riapri::test::spin_until;

QTreeWidgetItem* row_of(CarryOverDialog& d, int company) {
  for (int i = 0; i < d.companies()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = d.companies()->topLevelItem(i);
    if (item->text(0).toInt() == company) return item;
  }
  return nullptr;
}

void tick_only(CarryOverDialog& d, const std::vector<int>& companies) {
  for (int i = 0; i < d.companies()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = d.companies()->topLevelItem(i);
    const bool wanted =
        std::find(companies.begin(), companies.end(), item->text(0).toInt()) != companies.end();
    item->setCheckState(0, wanted ? Qt::Checked : Qt::Unchecked);
  }
}

void run_and_wait(CarryOverDialog& d) {
  bool finished = false;
  QObject::connect(&d, &CarryOverDialog::carryOversFinished, [&finished] { finished = true; });
  QTest::mouseClick(d.run_button(), Qt::LeftButton);
  spin_until([&] { return finished; });
}

long long opening_movements(const std::filesystem::path& archive) {
  ArchiveSql sql(archive);
  return sql.integer("select count(*) from MOV_MAG where TipoMov = 'RIAPERTURA'");
}

long long open_items_marks(const std::filesystem::path& archive) {
  ArchiveSql sql(archive);
  try {
    return sql.integer(std::string("select count(*) from ") + accounting::kCarryMarkTable +
                       " where operazione = '" + accounting::kCarryOpenItems + "'");
  } catch (const std::exception&) {
    return 0;  // no mark table: nothing carried
  }
}

std::string result_of(CarryOverDialog& d, int company) {
  return row_of(d, company)->text(CarryOverDialog::kResultColumn).toStdString();
}

TEST(CarryOverDialog, CarriesTheTickedCompaniesThenRefusesASecondOpenItemsCarryOver) {
  RolledOverWindow f;
  const int year = f.next_year();
  CarryOverDialog d(*f.window);
  d.show();

  // Every company of the new year is listed, none carried yet, all ticked.
  ASSERT_EQ(d.companies()->topLevelItemCount(), 3);
  for (int company : {1, 3, 7}) {
    QTreeWidgetItem* row = row_of(d, company);
    ASSERT_NE(row, nullptr) << company;
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    EXPECT_EQ(row->text(2).toStdString(), "not carried");
    EXPECT_EQ(row->text(3).toStdString(), "not carried");
    EXPECT_FALSE(row->text(1).isEmpty());  // the company's name
  }

  tick_only(d, {1, 3});
  BoxDriver boxes;
  run_and_wait(d);

  for (int company : {1, 3}) {
    EXPECT_GT(opening_movements(f.archive(company, year)), 0) << company;
    EXPECT_EQ(open_items_marks(f.archive(company, year)), 1) << company;
    EXPECT_TRUE(result_of(d, company).starts_with("opening stock done: ")) << result_of(d, company);
    EXPECT_NE(result_of(d, company).find("open items done: "), std::string::npos);
    // The list shows the state read back from the archive.
    EXPECT_TRUE(row_of(d, company)->text(2).startsWith("carried: "));
    EXPECT_TRUE(row_of(d, company)->text(3).startsWith("carried on "));
  }
  EXPECT_EQ(opening_movements(f.archive(7, year)), 0);
  EXPECT_EQ(open_items_marks(f.archive(7, year)), 0);
  EXPECT_EQ(result_of(d, 7), "");
  // The step boxes of the main window, as the operations tick them.
  for (const char* step : {"chkCreazioneMagazzino", "chkCreazioneMovimContabili"}) {
    EXPECT_TRUE(qobject_cast<QCheckBox*>(f.window->control_widget(step))->isChecked()) << step;
  }
  // Then the verification of those two companies only, and they hold.
  const std::string report = d.report()->toPlainText().toStdString();
  EXPECT_NE(report.find("Azienda_1"), std::string::npos) << report;
  EXPECT_NE(report.find("Azienda_3"), std::string::npos) << report;
  EXPECT_EQ(report.find("Azienda_7"), std::string::npos) << report;
  EXPECT_EQ(report.find("DIFFERS"), std::string::npos) << report;
  riapri::test::save_shot(d, "carry-over-dialog");

  // Company 1 again, without "again": the opening stock is not run twice
  // (nor does the program end), and the open items are refused.
  const long long movements = opening_movements(f.archive(1, year));
  tick_only(d, {1});
  boxes.seen.clear();
  run_and_wait(d);
  EXPECT_EQ(opening_movements(f.archive(1, year)), movements);
  EXPECT_EQ(open_items_marks(f.archive(1, year)), 1);
  EXPECT_TRUE(result_of(d, 1).starts_with("opening stock already carried")) << result_of(d, 1);
  EXPECT_NE(result_of(d, 1).find("open items refused: already carried on "), std::string::npos)
      << result_of(d, 1);
  // The question, the operation's own refusal, then the end of the carry-overs.
  ASSERT_EQ(boxes.seen.size(), 3u);
  EXPECT_NE(boxes.seen[0].text.find("open items already carried: not again"), std::string::npos)
      << boxes.seen[0].text;
  EXPECT_TRUE(boxes.seen[1].text.starts_with("Partite aperte dell'azienda n. 1 già riportate"))
      << boxes.seen[1].text;
  EXPECT_FALSE(f.window->end_status().has_value());
}

// Company 3's run failed after the new-year copy (its archive is the closing
// year's as copied) and company 7's new-year archive is held by another
// program while the carry-overs run: 3 is listed not ready, unticked and
// disabled; 7 fails with its boxes; the heading names both with their
// reasons, and neither archive gains a row.
TEST(CarryOverDialog, NamesACompanyNotSetUpAndOneThatFailedAndWritesIntoNeither) {
  RolledOverWindow f;
  const int year = f.next_year();
  std::filesystem::copy_file(f.archive(3, year - 1), f.archive(3, year),
                             std::filesystem::copy_options::overwrite_existing);
  const auto rows = [&](int company) {
    ArchiveSql sql(f.archive(company, year));
    return std::to_string(sql.count("MOV_MAG")) + " " + std::to_string(sql.count("MOV_CONT")) +
           " " + sql.text("select group_concat(Giacenza1) from ANAG_ART");
  };
  const std::string rows3 = rows(3);
  const std::string rows7 = rows(7);

  CarryOverDialog d(*f.window);
  d.show();
  QTreeWidgetItem* row3 = row_of(d, 3);
  ASSERT_NE(row3, nullptr);
  EXPECT_FALSE(row3->flags() & Qt::ItemIsEnabled);
  EXPECT_NE(row3->data(0, Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(result_of(d, 3),
            "not ready: the new year's archive was not prepared: run the rollover again");
  for (int company : {1, 7}) {
    EXPECT_EQ(row_of(d, company)->checkState(0), Qt::Checked) << company;
    EXPECT_EQ(result_of(d, company), "") << company;
  }

  // Another program takes the write lock of company 7's new year: readers
  // still read it, no writer gets in.
  ArchiveSql holder(f.archive(7, year));
  holder.exec("begin immediate");
  BoxDriver boxes;
  run_and_wait(d);
  holder.exec("rollback");

  EXPECT_GT(opening_movements(f.archive(1, year)), 0);
  EXPECT_EQ(open_items_marks(f.archive(1, year)), 1);
  EXPECT_EQ(rows(3), rows3);
  EXPECT_EQ(rows(7), rows7);
  EXPECT_EQ(open_items_marks(f.archive(7, year)), 0);
  // The question, one box per failed operation of company 7, none for the
  // others, then the end of the carry-overs.
  ASSERT_EQ(boxes.seen.size(), 4u);
  EXPECT_NE(boxes.seen[1].text.find("in procedure CREAZIONE_MOVIMENTI_MAGAZZINO"),
            std::string::npos)
      << boxes.seen[1].text;
  EXPECT_NE(boxes.seen[2].text.find("in procedure CREAZIONI_MOVIMENTI_CONTABILI"),
            std::string::npos)
      << boxes.seen[2].text;

  EXPECT_TRUE(result_of(d, 1).starts_with("opening stock done: ")) << result_of(d, 1);
  EXPECT_EQ(result_of(d, 7),
            "opening stock failed: see the error shown; open items failed: see "
            "the error shown");
  EXPECT_EQ(result_of(d, 3),
            "not ready: the new year's archive was not prepared: run the rollover again");
  EXPECT_FALSE(row_of(d, 3)->flags() & Qt::ItemIsEnabled);
  const std::string heading = d.message()->text().toStdString();
  EXPECT_EQ(heading,
            "Carry-overs done for 1 of 2 companies; not done for company 7: opening stock failed: "
            "see the error shown; open items failed: see the error shown. Company 3 not carried: "
            "not ready: the new year's archive was not prepared: run the rollover again.");
  EXPECT_EQ(heading.find("every check holds"), std::string::npos);
}

// An Italian environment, as Qt's application takes it: every category of
// the C library's locale from LANG/LC_ALL, numbers written "0,5" included.
// The checks after a carry-over still hold: the window's work writes its
// numbers (SQL among them) in the C forms.
TEST(CarryOverDialog, ChecksHoldWhenTheEnvironmentIsItalian) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  window::ScriptedShell quiet;
  ASSERT_EQ(window::run_rollover(form, quiet).outcome, run::Outcome::Done);
  struct Restore {
    std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    ~Restore() { std::setlocale(LC_NUMERIC, numeric.c_str()); }
  } restore;
  // What a QApplication does under LANG=it_IT.UTF-8.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "it_IT.UTF-8"), nullptr) << "no it_IT.UTF-8 locale";
  MainWindow w(form, {});
  CarryOverDialog d(w);
  d.show();
  tick_only(d, {1});
  BoxDriver boxes;
  run_and_wait(d);

  const std::filesystem::path archive =
      installation.installation().host_base / "dati" / "esercizi" / "Azienda_1" /
      std::to_string(installation.options().closing_year + 1) / "dati.mdb";
  EXPECT_GT(opening_movements(archive), 0);
  const std::string report = d.report()->toPlainText().toStdString();
  EXPECT_NE(report.find("giacenze iniziali riportate"), std::string::npos) << report;
  EXPECT_NE(report.find("Esito: tutti i controlli sono superati."), std::string::npos) << report;
  EXPECT_EQ(report.find("DIVERSO"), std::string::npos) << report;
}

// Another riapri holds the installation: the box says the carry-overs did
// not start (not the run), and nothing is carried.
TEST(CarryOverDialog, ACarryOverRefusedByTheLockIsNamedSo) {
  RolledOverWindow f;
  platform::fs::InstallationLock held;
  platform::fs::LockHolder holder;
  ASSERT_TRUE(held.try_acquire(
      f.form.paths().to_host(run::installation_lock_file(f.form.PercorsoBase)), holder));
  CarryOverDialog d(*f.window);
  d.show();
  tick_only(d, {1});
  BoxDriver boxes;
  run_and_wait(d);

  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_TRUE(boxes.seen[0].text.starts_with("another riapri is working on this installation"))
      << boxes.seen[0].text;
  EXPECT_TRUE(boxes.seen[0].text.ends_with(": the carry-overs did not start"))
      << boxes.seen[0].text;
  EXPECT_EQ(opening_movements(f.archive(1, f.next_year())), 0);
  EXPECT_EQ(open_items_marks(f.archive(1, f.next_year())), 0);
  EXPECT_TRUE(d.report()->toPlainText().startsWith("Nothing was carried: "));
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void refresh_and_wait(CarryOverDialog& d) {
  bool finished = false;
  QObject::connect(&d, &CarryOverDialog::refreshFinished, [&finished] { finished = true; });
  QTest::mouseClick(d.refresh_button(), Qt::LeftButton);
  spin_until([&] { return finished; });
}

// After the carry-overs a payment closes one item in the closing year and
// the user edits another carried item in the new year. "Refresh carried
// figures" first asks, with the counts and totals, defaulting to No: No
// writes nothing. Yes removes the closed item's movement, leaves the edited
// one as the new year has it and lists it as a conflict.
TEST(CarryOverDialog, RefreshAsksWithItsPreviewThenListsTheConflicts) {
  RolledOverWindow f;
  const int year = f.next_year();
  CarryOverDialog d(*f.window);
  d.show();
  EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("again")), nullptr);
  tick_only(d, {1});
  {
    BoxDriver boxes;
    run_and_wait(d);
  }
  const std::filesystem::path closing = f.archive(1, year - 1), nuovo = f.archive(1, year);
  const auto carried_of = [&](const std::string& item) {
    ArchiveSql sql(nuovo);
    return sql.text(std::string("select numero from ") + accounting::kCarriedRowsTable +
                    " where operazione = '" + accounting::kCarriedOpenItem +
                    "' and origine = " + item);
  };
  std::string closed, edited;
  {
    ArchiveSql old(closing);
    closed = old.text(
        "select progr_mov_cont from MOV_CONT where Stato_Partita is null order by rowid limit 1");
    edited = old.text(
        "select progr_mov_cont from MOV_CONT where Stato_Partita is null order by rowid limit 1 "
        "offset 1");
    ASSERT_FALSE(edited.empty()) << "the fixture holds fewer than two open items";
    old.exec("update MOV_CONT set Stato_Partita = 'S' where progr_mov_cont = " + closed);
  }
  const std::string closed_row = carried_of(closed), edited_row = carried_of(edited);
  ASSERT_FALSE(closed_row.empty());
  ASSERT_FALSE(edited_row.empty());
  {
    ArchiveSql sql(nuovo);
    sql.exec("update MOV_CONT set Totale_Mov_Cont = 5, UltimoAggiornamento = '" +
             std::to_string(year) + "-02-01 10:00:00' where progr_mov_cont = " + edited_row);
  }
  const std::string before = file_bytes(nuovo);
  const std::string closing_before = file_bytes(closing);

  // The preview, answered No: nothing is written.
  tick_only(d, {1});
  {
    BoxDriver boxes;
    boxes.queue(QMessageBox::No);
    refresh_and_wait(d);
    ASSERT_EQ(boxes.seen.size(), 1u);
    const BoxDriver::Seen& q = boxes.seen[0];
    EXPECT_EQ(q.default_button, QMessageBox::No);
    EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_NE(q.text.find("company 1: opening stock: 0 removed, 0 updated, 0 added, 0 conflicts"),
              std::string::npos)
        << q.text;
    EXPECT_NE(q.text.find("open items: 1 removed, 0 written anew, 0 added, 1 conflicts"),
              std::string::npos)
        << q.text;
    EXPECT_NE(q.text.find("before "), std::string::npos) << q.text;
    // The detail is what `--refresh --dry-run` prints.
    EXPECT_NE(q.detail.find("what a refresh of the carried open items would do"), std::string::npos)
        << q.detail;
    EXPECT_NE(q.detail.find("movement " + edited_row + ": "), std::string::npos) << q.detail;
  }
  EXPECT_FALSE(d.working());
  EXPECT_EQ(d.message()->text().toStdString(), "Nothing was refreshed.");
  EXPECT_TRUE(file_bytes(nuovo) == before) << "answering No changed the new archive";

  // Answered Yes: refreshed, the conflict listed.
  tick_only(d, {1});
  {
    BoxDriver boxes;
    refresh_and_wait(d);
    ASSERT_EQ(boxes.seen.size(), 1u);  // the question alone
  }
  {
    ArchiveSql sql(nuovo);
    EXPECT_EQ(sql.integer("select count(*) from MOV_CONT where progr_mov_cont = " + closed_row), 0);
    EXPECT_EQ(sql.integer("select Totale_Mov_Cont = 5 from MOV_CONT where progr_mov_cont = " +
                          edited_row),
              1);
  }
  EXPECT_TRUE(file_bytes(closing) == closing_before) << "the closing year was written";
  EXPECT_NE(result_of(d, 1).find("open items: 1 removed, 0 written anew, 0 added, 1 conflicts"),
            std::string::npos)
      << result_of(d, 1);
  const std::string report = d.report()->toPlainText().toStdString();
  EXPECT_NE(report.find("Company 1: refresh of the carried open items:"), std::string::npos)
      << report;
  const auto conflicts = report.find("1 conflict, left as the new year has it");
  ASSERT_NE(conflicts, std::string::npos) << report;
  EXPECT_NE(report.find("  movement " + edited_row + ": ", conflicts), std::string::npos) << report;
  EXPECT_EQ(d.message()->text().toStdString(),
            "Refresh done; 1 conflict left as the new year has it: see the report below.");
}

TEST(CarryOverDialog, EscapeClosesItAndTheMainWindowOpensItWithItsMnemonic) {
  RolledOverWindow f;
  auto* button = qobject_cast<QPushButton*>(f.window->control_widget("cmdRiporti"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "&Riporti di apertura...");
  QApplication::setActiveWindow(f.window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  // The mnemonic clicks the button as a click animates, a moment later: the
  // dialog is looked for until it shows, then sent Esc.
  bool seen = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<CarryOverDialog*>(QApplication::activeModalWidget());
    if (seen || d == nullptr) return;
    seen = d->windowTitle() == "Riporti di apertura";
    QTest::keyClick(d, Qt::Key_Escape);
  });
  poll.start();
  QTest::keyClick(f.window->windowHandle(), Qt::Key_R, Qt::AltModifier);
  riapri::test::spin_until([&] { return seen && QApplication::activeModalWidget() == nullptr; });
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace riapri::gui
