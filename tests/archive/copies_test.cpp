/*
 * Tests the two copy steps of the run, each against an ArchiveFixture. The first is the safety
 * copy of the data folder into a dated folder in the installation base. The second copies each
 * found company's closing-year folder into its new-year folder. The Creation fixture runs
 * discovery first, and its tests may edit that result or hook the file system before
 * create_new_year. Results are checked on disk, in the form's events and progress text, and in the
 * scripted shell's pointer, messages and copy counters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "archive/company_discovery.h"
#include "archive/new_year_creation.h"
#include "archive/safety_copy.h"
#include "archive_fixture.h"
#include "platform/os/error.h"
#include "support/archive_sql.h"

namespace riapri::archive {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFixture;

// Whole text of a file; a stream that failed to open yields no characters, so the result is then
// empty.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(SafetyCopy, CopiesTheDataFolderIntoTodaysFolderAndASecondCopyBesideIt) {
  ArchiveFixture f;
  auto& form = *f.form;
  const fs::path data = f.installation.host_base / "dati";
  const std::string source = f.installation.percorso_base + "dati";
  std::ofstream(data / "note.txt") << "first";

  // The folder is named Copia_dati_ followed by the clock's day, month and year digits, as the
  // later clock setting shows with Copia_dati_31122024.
  EXPECT_EQ(copy_safety_folder(f.context(), source, f.observer()),
            f.installation.percorso_base + "Copia_dati_05032024");

  const fs::path copy = f.installation.host_base / "Copia_dati_05032024";
  EXPECT_TRUE(fs::is_regular_file(copy / "esercizi" / "Azienda_3" / "2023" / "dati.mdb"));
  // The data folder's contents go straight into the dated folder, not into a dati subfolder inside
  // it.
  EXPECT_FALSE(fs::exists(copy / "dati"));
  EXPECT_EQ(form.events().lines(),
            (std::vector<std::string>{"backup di sicurezza degli archivi in corso...", ""}));
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);
  EXPECT_EQ(f.shell.events_processed, 1);
  EXPECT_GT(f.shell.last_copy_total, 0u);
  EXPECT_EQ(f.shell.last_copy_done, f.shell.last_copy_total);

  // Same day: a copy of its own beside the first, which stays as it was;
  // any entry of a name in the way (in any case) moves the number on.
  std::ofstream(data / "note.txt") << "second";
  EXPECT_EQ(copy_safety_folder(f.context(), source, f.observer()),
            f.installation.percorso_base + "Copia_dati_05032024_2");
  EXPECT_EQ(read(copy / "note.txt"), "first");
  EXPECT_EQ(read(f.installation.host_base / "Copia_dati_05032024_2" / "note.txt"), "second");
  std::ofstream(f.installation.host_base / "COPIA_DATI_05032024_3") << "a file in the way";
  // With _2 taken and a file named COPIA_DATI_05032024_3 in the way, the number skips to 4
  // although that name differs only in case; the file itself is left as it was.
  EXPECT_EQ(copy_safety_folder(f.context(), source, f.observer()),
            f.installation.percorso_base + "Copia_dati_05032024_4");
  EXPECT_EQ(read(f.installation.host_base / "COPIA_DATI_05032024_3"), "a file in the way");

  // Another day: another folder.
  f.clock.set({2024, 12, 31, 23, 59, 0});
  EXPECT_EQ(copy_safety_folder(f.context(), source, f.observer()),
            f.installation.percorso_base + "Copia_dati_31122024");
  EXPECT_TRUE(fs::is_directory(f.installation.host_base / "Copia_dati_31122024" / "esercizi"));
  EXPECT_TRUE(f.shell.messages.empty());
}

TEST(SafetyCopy, MissingSourceIsReportedAndLeavesTheBusyState) {
  ArchiveFixture f;
  auto& form = *f.form;

  EXPECT_EQ(copy_safety_folder(f.context(), f.installation.percorso_base + "manca", f.observer()),
            std::nullopt);

  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text.rfind("Error 76 (", 0), 0u) << f.shell.messages[0].text;
  EXPECT_NE(f.shell.messages[0].text.find(") in procedure COPIO_CARTELLA of Form frmRiapri"),
            std::string::npos);
  // After a failure the busy state stays: the progress label keeps the upper-cased step text, the
  // pointer is still an hourglass, and no esercizi folder was made.
  EXPECT_EQ(form.progress(), "BACKUP DI SICUREZZA DEGLI ARCHIVI IN CORSO...");
  EXPECT_EQ(f.shell.pointer, window::Pointer::Hourglass);
  EXPECT_FALSE(fs::exists(f.installation.host_base / "Copia_dati_05032024" / "esercizi"));
}

class Creation : public ::testing::Test {
 protected:
  // Discovery runs in the constructor, so each test starts from the companies the fixture
  // generates and may edit that result before calling run.
  Creation() : companies(discover_companies(f.context(), f.observer())) {}
  NewYearCopies run() { return create_new_year(f.context(), companies, f.observer()); }
  ArchiveFixture f;
  Companies companies;
};

TEST_F(Creation, CopiesEachActiveCompanyAndMergesIntoAnExistingYear) {
  fs::create_directories(f.year_folder_new(3));
  std::ofstream(f.year_folder_new(3) / "solo_2024.txt") << "kept";
  std::ofstream(f.year_folder_new(3) / "dati.mdb") << "old archive";

  const NewYearCopies copies = run();

  EXPECT_FALSE(copies.failed);
  EXPECT_TRUE(copies.created[1]);
  EXPECT_TRUE(copies.created[3]);
  EXPECT_FALSE(copies.created[2]);
  // Companies 1 and 3 are found here, so two copies give two event-processing calls.
  EXPECT_EQ(f.shell.events_processed, 2);  // once per company copied
  EXPECT_EQ(test::ArchiveSql(f.year_folder_new(1) / "dati.mdb").count("MOV_MAG"),
            test::ArchiveSql(f.archive(1, 2023)).count("MOV_MAG"));
  // An existing new-year folder is merged into: its own extra file stays, and dati.mdb is replaced
  // by the closing archive, as the equal sizes show.
  EXPECT_EQ(read(f.year_folder_new(3) / "solo_2024.txt"), "kept");
  EXPECT_EQ(fs::file_size(f.year_folder_new(3) / "dati.mdb"), fs::file_size(f.archive(3, 2023)));
  EXPECT_EQ(f.form->events().lines(),
            (std::vector<std::string>{"creazione nuovi archivi in corso...", ""}));
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);
  EXPECT_TRUE(f.shell.messages.empty());
}

TEST_F(Creation, CopiesOnlyTheCompaniesFound) {
  // Clearing a company's archive path is enough to leave it out of the copy loop.
  companies.archives[3].clear();
  const NewYearCopies copies = run();
  EXPECT_TRUE(copies.created[1]);
  EXPECT_FALSE(copies.created[3]);
  EXPECT_FALSE(fs::exists(f.year_folder_new(3)));
  EXPECT_EQ(f.shell.events_processed, 1);
}

TEST_F(Creation, PathNotFoundSkipsTheCompanySilently) {
  // The copy hook throws path-not-found only for Azienda_1's source, so that company alone is
  // skipped; failed stays false, no message appears and the progress text is cleared.
  f.fs->before_copy = [](std::string_view source, std::string_view) {
    if (source.find("Azienda_1") != std::string_view::npos) {
      throw platform::Error(platform::err::kPathNotFound, "Path not found");
    }
  };
  const NewYearCopies copies = run();
  EXPECT_FALSE(copies.failed);
  EXPECT_FALSE(copies.created[1]);
  EXPECT_TRUE(copies.created[3]);
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_TRUE(fs::is_regular_file(f.year_folder_new(3) / "dati.mdb"));
  EXPECT_EQ(f.form->progress(), "");
}

TEST_F(Creation, OtherErrorStopsTheLoopWithAMessage) {
  // A regular file where company 1's 2024 folder must go makes that copy fail with an error other
  // than path not found. The loop stops before company 3, and the busy progress text and hourglass
  // stay.
  std::ofstream(f.year_folder_new(1)) << "a file where the folder goes";

  const NewYearCopies copies = run();
  EXPECT_TRUE(copies.failed);

  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find(") in procedure CREO_NUOVO_ANNO of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[0].text.find("Error 76 "), std::string::npos);
  EXPECT_FALSE(copies.created[1]);
  EXPECT_FALSE(copies.created[3]);
  EXPECT_FALSE(fs::exists(f.year_folder_new(3)));
  EXPECT_EQ(f.form->progress(), "CREAZIONE NUOVI ARCHIVI IN CORSO...");
  EXPECT_EQ(f.shell.pointer, window::Pointer::Hourglass);
}

}  // namespace
}  // namespace riapri::archive
