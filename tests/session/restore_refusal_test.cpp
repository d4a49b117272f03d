#include "session/restore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/fs/file_system.h"
#include "support/temp_dir.h"

namespace riapri::session {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kBase = "C:\\Zerbix\\";

// What keeps a restore from starting comes back as a value of its kind,
// before any question is asked, for the window and the command line alike.
TEST(RestoreRefusal, EachReasonComesBackWithItsKind) {
  test::TempDir dir;
  const stdfs::path base = dir.path() / "Zerbix";
  stdfs::create_directories(base / "dati" / "esercizi" / "Azienda_1" / "2023");
  stdfs::create_directories(base / "Copia_dati_01032024" / "esercizi" / "Azienda_1" / "2023");
  std::ofstream(base / "Copia_dati_01032024" / "esercizi" / "Azienda_1" / "2023" / "dati.mdb")
      << "saved";
  platform::fs::PathMap paths;
  paths.map("C:", dir.path());
  const auto fs = platform::fs::make_host_file_system(std::move(paths));

  EXPECT_FALSE(restore_refusal(*fs, kBase, "Copia_dati_01032024").has_value());

  for (const char* name : {"Copia_dati_02032024", "dati", "../Copia_dati_01032024", ""}) {
    const auto refused = restore_refusal(*fs, kBase, name);
    ASSERT_TRUE(refused.has_value()) << name;
    EXPECT_EQ(refused->kind, operation::RefusalKind::NotRestorable) << name;
    EXPECT_FALSE(refused->text.empty()) << name;
  }

  // A journal beside the data folder: a restore is pending, whatever is asked.
  std::ofstream(base / "riapri_ripristino_in_corso.txt") << "from=elsewhere\n";
  for (const char* name : {"Copia_dati_01032024", "dati"}) {
    const auto refused = restore_refusal(*fs, kBase, name);
    ASSERT_TRUE(refused.has_value()) << name;
    EXPECT_EQ(refused->kind, operation::RefusalKind::RestorePending) << name;
  }
}

}  // namespace
}  // namespace riapri::session
