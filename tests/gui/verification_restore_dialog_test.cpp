#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/program.h"
#include "gui/box_driver.h"
#include "gui/dialog_support.h"
#include "gui/restore_dialog.h"
#include "gui/verification_dialog.h"
#include "support/archive_sql.h"
#include "support/temp_dir.h"

namespace riapri::gui {
namespace {

namespace fs = std::filesystem;
using riapri::test::BoxDriver;
using riapri::test::RolledOverWindow;
using riapri::test::spin_until;

// What `riapri verify` prints on the same installation at the same moment.
std::string command_line_verify(RolledOverWindow& f, int& status) {
  riapri::test::TempDir dir;
  const fs::path config = dir.path() / "riapri.conf";
  std::ofstream(config) << "jet_user = " << f.form.env().settings.jet_user
                        << "\njet_password = " << f.form.env().settings.jet_password << "\n";
  std::ostringstream out, err;
  std::istringstream in;
  status = cli::program_main(
      {"verify", "--drive", "C=" + f.installation.drive_c().string(), "--config", config.string(),
       "--closing-year", std::to_string(f.installation.options().closing_year)},
      {out, err, in, false, &f.installation.clock()});
  return out.str();
}

void wait_verified(VerificationDialog& d) {
  spin_until([&d] { return !d.working(); });
}

TEST(VerificationDialog, ShowsReadOnlyTheTextOfTheCommandLineVerify) {
  RolledOverWindow f;
  VerificationDialog d(*f.window);
  d.show();
  wait_verified(d);

  int status = -1;
  const std::string expected = command_line_verify(f, status);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(d.view()->toPlainText().toStdString(), expected);
  EXPECT_EQ(d.status(), status);
  EXPECT_EQ(d.status(), 0);
  EXPECT_TRUE(d.view()->isReadOnly());
  riapri::test::save_shot(d, "verification-view");

  QTest::mouseClick(d.copy_button(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);

  riapri::test::TempDir dir;
  const fs::path saved = dir.path() / "verifica.txt";
  ASSERT_TRUE(d.save_to(QString::fromStdString(saved.string())));
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
  // A folder in place of the file: told, not thrown.
  EXPECT_FALSE(d.save_to(QString::fromStdString(dir.path().string())));
  EXPECT_TRUE(d.message()->text().startsWith("The report could not be saved"));
}

// Before the run each company has its closing year only: each is named as
// not reopened, and the check fails.
TEST(VerificationDialog, NamesCompaniesWithoutANewYearArchive) {
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  MainWindow w(form, {});
  VerificationDialog d(w);
  wait_verified(d);
  EXPECT_EQ(d.status(), 1);
  EXPECT_TRUE(d.view()->toPlainText().contains("not reopened: it has no new-year archive"))
      << d.view()->toPlainText().toStdString();
}

TEST(RestoreDialog, ListsTheSafetyCopyAndPutsItBack) {
  RolledOverWindow f;
  const fs::path base = f.installation.installation().host_base;
  const fs::path new_year_folder =
      base / "dati" / "esercizi" / "Azienda_1" / std::to_string(f.next_year());
  ASSERT_TRUE(fs::exists(new_year_folder));

  RestoreDialog d(*f.window);
  d.show();
  ASSERT_EQ(d.copies()->topLevelItemCount(), 1);
  const QTreeWidgetItem* copy = d.copies()->topLevelItem(0);
  EXPECT_TRUE(copy->text(RestoreDialog::kName).startsWith("Copia_dati_"));
  EXPECT_EQ(copy->text(RestoreDialog::kDate).toStdString(),
            "15/03/" + std::to_string(f.next_year()));
  EXPECT_TRUE(copy->text(RestoreDialog::kSize).endsWith(" MB"));
  EXPECT_EQ(copy->text(RestoreDialog::kTime).size(), 8);  // hh:mm:ss
  EXPECT_NE(copy->text(RestoreDialog::kYears)
                .toStdString()
                .find("Azienda_7 " + std::to_string(f.next_year() - 1)),
            std::string::npos)
      << copy->text(RestoreDialog::kYears).toStdString();
  riapri::test::save_shot(d, "restore-list");

  BoxDriver boxes;
  bool finished = false;
  QObject::connect(&d, &RestoreDialog::restoreFinished, [&finished] { finished = true; });
  QTest::mouseClick(d.restore_button(), Qt::LeftButton);
  spin_until([&] { return finished; });

  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_TRUE(boxes.seen[0].text.starts_with("Ripristinare la copia di salvataggio Copia_dati_"))
      << boxes.seen[0].text;
  // The data folder is the safety copy again: made before the new year.
  EXPECT_FALSE(fs::exists(new_year_folder));
  EXPECT_TRUE(fs::exists(base / "dati" / "esercizi" / "Azienda_1" /
                         std::to_string(f.next_year() - 1) / "dati.mdb"));
  // The former data folder was kept, and the dialog says where.
  const std::string said = d.message()->text().toStdString();
  const auto at = said.find("The former data folder is kept as ");
  ASSERT_NE(at, std::string::npos) << said;
  std::string kept_name;
  for (const auto& entry : fs::directory_iterator(base)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("dati_prima_del_ripristino_")) kept_name = name;
  }
  ASSERT_FALSE(kept_name.empty());
  EXPECT_NE(said.find(kept_name), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(base / kept_name / "esercizi" / "Azienda_1" /
                         std::to_string(f.next_year()) / "dati.mdb"));
  // The list now offers the kept folder too, to go back, with the time in
  // its name.
  ASSERT_EQ(d.copies()->topLevelItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const QTreeWidgetItem* item = d.copies()->topLevelItem(i);
    if (item->text(RestoreDialog::kName).toStdString() != kept_name) continue;
    const std::string t = kept_name.substr(kept_name.size() - 6);
    EXPECT_EQ(item->text(RestoreDialog::kTime).toStdString(),
              t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2));
  }
}

TEST(RestoreDialog, AnsweringNoRestoresNothing) {
  RolledOverWindow f;
  RestoreDialog d(*f.window);
  BoxDriver boxes;
  boxes.queue(QMessageBox::No);
  bool finished = false;
  QObject::connect(&d, &RestoreDialog::restoreFinished, [&finished] { finished = true; });
  QTest::mouseClick(d.restore_button(), Qt::LeftButton);
  spin_until([&] { return finished; });
  EXPECT_TRUE(fs::exists(f.archive(1, f.next_year())));
  EXPECT_EQ(d.copies()->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace riapri::gui
