#include "platform/db/read_only_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

namespace riapri::platform::db {
namespace {

namespace stdfs = std::filesystem;

std::set<std::string> names_in(const stdfs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A WAL-mode archive with `rows` rows in T, closed cleanly (no -wal left).
void make_wal_archive(const stdfs::path& file, int rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string sql = "PRAGMA journal_mode=WAL; CREATE TABLE T(a);";
  for (int i = 0; i < rows; ++i) sql += "INSERT INTO T VALUES (" + std::to_string(i) + ");";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Read immutable, a WAL-mode archive and one attached to it give their rows
// and leave nothing beside them, even in a folder whose name holds the
// characters a URI gives a meaning to. A plain read-only open makes -wal
// and -shm there: the contrast shows the fixture can fail.
TEST(ReadOnlyDatabase, ImmutableReadMakesNoFileBesideAWalArchive) {
  char pattern[] = "/tmp/riapri_ro_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const stdfs::path folder = stdfs::path(pattern) / "a b?c=1#d%20&e";
  stdfs::create_directories(folder);
  make_wal_archive(folder / "dati.mdb", 3);
  make_wal_archive(folder / "other.mdb", 5);
  const std::set<std::string> before = names_in(folder);
  ASSERT_EQ(before, (std::set<std::string>{"dati.mdb", "other.mdb"}));
  {
    ReadOnlyDatabase archive(folder / "dati.mdb", true);
    archive.attach(folder / "other.mdb", "closing");
    EXPECT_EQ(archive.first_row("SELECT count(*) FROM T").at(0), "3");
    EXPECT_EQ(archive.first_row("SELECT count(*) FROM closing.T").at(0), "5");
    EXPECT_EQ(names_in(folder), before);
  }
  EXPECT_EQ(names_in(folder), before);
  {
    ReadOnlyDatabase shared(folder / "dati.mdb");
    EXPECT_EQ(shared.first_row("SELECT count(*) FROM T").at(0), "3");
    EXPECT_NE(names_in(folder), before);
  }
  stdfs::remove_all(pattern);
}

}  // namespace
}  // namespace riapri::platform::db
