#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "archive/restore.h"
#include "cli/program.h"
#include "gui/box_driver.h"
#include "gui/dialog_support.h"
#include "gui/restore_dialog.h"
#include "gui/verification_dialog.h"
#include "layout/installation_layout.h"
#include "operation/size_text.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/error.h"
#include "run/installation.h"
#include "support/archive_sql.h"
#include "support/faulty_file_system.h"
#include "support/scoped_language.h"
#include "support/temp_dir.h"
#include "window/restore_adapter.h"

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

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void wait_verified(VerificationDialog& d) {
  spin_until([&d] { return !d.working(); });
}

// The text of the PDF `file` as pdftotext reads it; nullopt without
// pdftotext.
std::optional<std::string> pdf_text(const fs::path& file) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string command = "pdftotext -layout '" + file.string() + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string text;
  char buffer[4096];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    text.append(buffer, n);
  }
  return text;
}

// The installation lock of `f`'s installation, held as another riapri
// would hold it.
platform::fs::InstallationLock hold_lock(RolledOverWindow& f) {
  platform::fs::InstallationLock lock;
  platform::fs::LockHolder holder;
  if (!lock.try_acquire(f.form.paths().to_host(run::installation_lock_file(f.form.PercorsoBase)),
                        holder)) {
    throw std::runtime_error("the test could not take the installation lock");
  }
  return lock;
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

// "Stampa / PDF" writes the printed report, in the user's language, to the
// file the user names: the company blocks and the result line.
TEST(VerificationDialog, StampaPdfWritesThePrintedReportInTheUsersLanguage) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  RolledOverWindow f;
  VerificationDialog d(*f.window);
  d.show();
  EXPECT_FALSE(d.pdf_button()->isEnabled());  // nothing to print yet
  wait_verified(d);
  ASSERT_EQ(d.status(), 0);
  EXPECT_EQ(d.pdf_button()->text().toStdString(), "Stampa / &PDF");

  riapri::test::TempDir dir;
  const fs::path pdf = dir.path() / "verifica.pdf";
  int asked = 0;
  d.set_pdf_chooser([&] {
    ++asked;
    return QString::fromStdString(pdf.string());
  });
  QTest::mouseClick(d.pdf_button(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(fs::exists(pdf)) << d.message()->text().toStdString();
  EXPECT_EQ(d.message()->text().toStdString(), "Il PDF è stato scritto in " + pdf.string() + ".");
  const auto text = pdf_text(pdf);
  if (!text) GTEST_SKIP() << "pdftotext is not installed";
  for (const char* block : {"Azienda 1: ", "Azienda 3: ", "Azienda 7: "}) {
    EXPECT_NE(text->find(block), std::string::npos) << block << "\n" << *text;
  }
  // The title (it may wrap) and a check's name in Italian.
  EXPECT_NE(text->find("Verifica del nuovo esercizio " + std::to_string(f.next_year())),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("tabelle conservate"), std::string::npos) << *text;
  EXPECT_NE(text->find("Esito: tutti i controlli sono superati."), std::string::npos) << *text;
  EXPECT_EQ(text->find("Result:"), std::string::npos) << *text;

  // A folder in place of the file: told, not thrown, in a box too; an
  // empty choice writes nothing.
  {
    BoxDriver boxes;
    EXPECT_FALSE(d.print_to(QString::fromStdString(dir.path().string())));
    EXPECT_EQ(boxes.seen.size(), 1u);
  }
  EXPECT_TRUE(d.message()->text().startsWith("Non è stato possibile scrivere il PDF"));
  // Never into the data folder, nor over an archive: each is refused in a
  // box and nothing is written.
  const fs::path archive = f.archive(1, f.next_year());
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string archive_bytes = bytes(archive);
  const fs::path in_data = archive.parent_path().parent_path() / "verifica.pdf";
  for (const fs::path& target : {in_data, archive}) {
    BoxDriver boxes;
    EXPECT_FALSE(d.print_to(QString::fromStdString(target.string()))) << target;
    ASSERT_EQ(boxes.seen.size(), 1u) << target;
    EXPECT_TRUE(boxes.seen[0].text.starts_with("Non è stato possibile scrivere il PDF"))
        << boxes.seen[0].text;
  }
  EXPECT_FALSE(fs::exists(in_data));
  EXPECT_EQ(bytes(archive), archive_bytes);
  fs::remove(pdf);
  d.set_pdf_chooser([] { return QString(); });
  QTest::mouseClick(d.pdf_button(), Qt::LeftButton);
  EXPECT_FALSE(fs::exists(pdf));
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
  // Nothing differs: the message line must not send the reader to a DIFFERS line.
  EXPECT_TRUE(d.message()->text().contains("not reopened")) << d.message()->text().toStdString();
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
  // In KB, MB or GB as fits (the fixture's copy is under 1 MB).
  EXPECT_EQ(copy->text(RestoreDialog::kSize).toStdString(),
            operation::size_text(window::safety_copies(f.form).at(0).bytes));
  EXPECT_TRUE(copy->text(RestoreDialog::kSize).endsWith(" KB"));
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

// The newest copy comes first and is the one chosen; every cell shows its
// whole text on hover, since a column may cut it.
TEST(RestoreDialog, ListsTheNewestCopyFirstAndChoosesIt) {
  RolledOverWindow f;
  const fs::path base = f.installation.installation().host_base;
  const std::string newest = "Copia_dati_1503" + std::to_string(f.next_year());
  ASSERT_TRUE(fs::is_directory(base / newest));
  fs::copy(base / newest, base / "Copia_dati_01012000", fs::copy_options::recursive);

  RestoreDialog d(*f.window);
  ASSERT_EQ(d.copies()->topLevelItemCount(), 2);
  EXPECT_EQ(d.copies()->topLevelItem(0)->text(RestoreDialog::kName).toStdString(), newest);
  EXPECT_EQ(d.copies()->topLevelItem(1)->text(RestoreDialog::kName).toStdString(),
            "Copia_dati_01012000");
  EXPECT_EQ(d.copies()->currentItem(), d.copies()->topLevelItem(0));
  const QTreeWidgetItem* item = d.copies()->topLevelItem(0);
  EXPECT_EQ(item->toolTip(RestoreDialog::kYears), item->text(RestoreDialog::kYears));
  EXPECT_FALSE(item->toolTip(RestoreDialog::kYears).isEmpty());
}

// Another riapri holds the installation: the box names the restore as what
// did not start, in the user's language, and nothing is restored.
TEST(RestoreDialog, ARestoreRefusedByTheLockIsNamedInTheUsersLanguage) {
  const struct {
    const char* locale;
    const char* header;   // the list's first column
    const char* refused;  // how the box ends
    const char* message;  // how the dialog's message starts
  } cases[] = {
      {"it_IT.UTF-8", "Copia di salvataggio", ": il ripristino non è partito",
       "Nessun ripristino: un altro riapri sta lavorando su questa installazione"},
      {"C.UTF-8", "Safety copy", ": the restore did not start",
       "Nothing restored: another riapri is working on this installation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    riapri::test::ScopedLanguage language(c.locale);
    RolledOverWindow f;
    const platform::fs::InstallationLock held = hold_lock(f);
    RestoreDialog d(*f.window);
    d.show();
    EXPECT_EQ(d.copies()->headerItem()->text(RestoreDialog::kName).toStdString(), c.header);
    BoxDriver boxes;  // OK to the refusal: no question comes before it
    bool finished = false;
    QObject::connect(&d, &RestoreDialog::restoreFinished, [&finished] { finished = true; });
    QTest::mouseClick(d.restore_button(), Qt::LeftButton);
    spin_until([&] { return finished; });

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    const std::string& refusal = boxes.seen[0].text;
    EXPECT_TRUE(refusal.ends_with(c.refused)) << refusal;
    EXPECT_NE(refusal.find(", " + std::string(c.locale[0] == 'i' ? "processo " : "process ") +
                           std::to_string(::getpid()) + ")"),
              std::string::npos)
        << refusal;
    EXPECT_TRUE(d.message()->text().toStdString().starts_with(c.message))
        << d.message()->text().toStdString();
    EXPECT_TRUE(fs::exists(f.archive(1, f.next_year())));
    EXPECT_EQ(d.copies()->topLevelItemCount(), 1);
  }
}

// A restore cut short before its swap: Ripristina... settles it first, with
// the question of `riapri restore` (No its default), and the data folder is
// as it was; then a restore writes when it began and how it ended into the
// log of the data folder it put back.
TEST(RestoreDialog, RipristinaSettlesAnInterruptedRestoreThenLogsTheNext) {
  RolledOverWindow f;
  const std::string base = f.form.PercorsoBase;
  const std::string copy = "Copia_dati_1503" + std::to_string(f.next_year());
  {
    riapri::test::FaultyFileSystem faulty(platform::fs::make_host_file_system(f.form.paths()));
    faulty.faulty_host.before = [](std::string_view operation, const fs::path&) {
      if (operation == "exchange_folders") {
        throw platform::Error(platform::err::kPathFileAccess, "the disk went away");
      }
    };
    EXPECT_THROW(archive::restore_safety_copy(faulty, base, copy, f.installation.clock().now()),
                 platform::Error);
  }
  const auto pending = archive::find_pending_restore(f.form.fs(), base);
  ASSERT_TRUE(pending.has_value());

  RestoreDialog d(*f.window);
  d.show();
  EXPECT_NE(d.message()->text().toStdString().find("was interrupted"), std::string::npos);
  const auto restore = [&d] {
    bool finished = false;
    QObject::connect(&d, &RestoreDialog::restoreFinished, [&finished] { finished = true; });
    QTest::mouseClick(d.restore_button(), Qt::LeftButton);
    spin_until([&] { return finished; });
  };
  {
    BoxDriver boxes;  // Yes: undo it
    restore();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Il ripristino di " + copy + " iniziato il " + pending->since +
                                      " non è terminato.\r\nAnnullarlo ora? La cartella dati "
                                      "resta com'era prima del ripristino.")
        << boxes.seen[0].text;
    EXPECT_EQ(boxes.seen[0].default_button, QMessageBox::No);
  }
  EXPECT_FALSE(archive::find_pending_restore(f.form.fs(), base).has_value());
  EXPECT_TRUE(d.message()->text().toStdString().starts_with("The interrupted restore of " + copy +
                                                            " is undone"))
      << d.message()->text().toStdString();
  EXPECT_TRUE(fs::exists(f.archive(1, f.next_year())));  // the data folder as it was

  {
    BoxDriver boxes;  // Yes: restore the copy
    restore();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].default_button, QMessageBox::No);
  }
  EXPECT_FALSE(fs::exists(f.archive(1, f.next_year())));
  const std::string log =
      read_text(f.form.paths().to_host(layout::log_file(base, f.form.env().years)));
  // Event lines: lower case, names included.
  const std::string logged = "copia_dati_1503" + std::to_string(f.next_year());
  const auto began = log.find("\"ripristino di " + logged + " avviato il ");
  ASSERT_NE(began, std::string::npos) << log;
  EXPECT_NE(
      log.find("\"ripristino di " + logged + " completato; la cartella dati precedente", began),
      std::string::npos)
      << log;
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
