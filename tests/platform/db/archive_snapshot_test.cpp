#include "platform/db/archive_snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/fs/tree_copy.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

namespace stdfs = std::filesystem;

// One SQLite handle of the test, as another program would hold it.
class Handle {
 public:
  explicit Handle(const stdfs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
  }
  ~Handle() { sqlite3_close_v2(db_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  int exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  std::string scalar(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string bytes_of(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const stdfs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

class ArchiveSnapshotTest : public ::testing::TestWithParam<const char*> {
 protected:
  ArchiveSnapshotTest() {
    std::string tmpl = (stdfs::temp_directory_path() / "riapri-snap-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    stdfs::create_directories(root_ / "src");
  }
  ~ArchiveSnapshotTest() override {
    std::error_code ec;
    stdfs::remove_all(root_, ec);
  }

  // An archive of about 24 MB, so that the copy reports progress twice
  // within it: every row carries the number of the commit that wrote it.
  void make_archive(const std::string& journal_mode, int rows = 6000) {
    Handle h(archive());
    ASSERT_EQ(h.exec("PRAGMA journal_mode=" + journal_mode), SQLITE_OK);
    ASSERT_EQ(h.exec("PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
    ASSERT_EQ(h.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, gen INTEGER, pad BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(rows) +
                     ")"
                     " INSERT INTO t SELECT i, 0, randomblob(4000) FROM n;"),
              SQLITE_OK);
  }
  stdfs::path archive() const { return root_ / "src" / "dati.mdb"; }
  stdfs::path copy() const { return root_ / "dst" / "dati.mdb"; }

  // Copies the folder while `writer` commits once the copy is under way.
  void copy_while(const std::function<void()>& writer) {
    bool wrote = false;
    fs::copy_tree(
        root_ / "src", root_ / "dst",
        [&](std::uint64_t done, std::uint64_t total) {
          if (!wrote && done > 0 && done < total) {
            wrote = true;
            writer();
          }
        },
        &snapshots_);
    ASSERT_TRUE(wrote);
  }

  // The copy holds one commit: a sound file whose rows all carry one
  // number, `before` or the next, with the row the next commit added.
  void expect_one_commit(int before) {
    Handle c(copy());
    EXPECT_EQ(c.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(c.scalar("SELECT count(DISTINCT gen) FROM t"), "1");
    const int gen = std::stoi(c.scalar("SELECT max(gen) FROM t"));
    EXPECT_TRUE(gen == before || gen == before + 1) << gen;
    EXPECT_EQ(c.scalar("SELECT count(*) FROM t"), gen == before ? "6000" : "6001");
  }

  stdfs::path root_;
  ArchiveSnapshots snapshots_{0};
};

// Another program commits into the archive while it is copied: the copy
// holds the state before or after that commit, never a mix of both, and
// the program's committed work is in the archive.
TEST_P(ArchiveSnapshotTest, ACommitDuringTheCopyIsWhollyInOrOut) {
  const std::string mode = GetParam();
  const bool wal = mode != "delete";
  make_archive(wal ? "wal" : "delete");
  Handle writer(archive());
  writer.exec("PRAGMA busy_timeout=0");
  writer.exec("PRAGMA wal_autocheckpoint=0");
  if (wal) {
    // Frames in the log before the copy starts: checkpointed into the file
    // while it is copied ("wal"), or already, so that the next commit starts
    // the log over ("wal-restart").
    ASSERT_EQ(writer.exec("UPDATE t SET gen = 1"), SQLITE_OK);
    if (mode == "wal-restart") {
      ASSERT_EQ(writer.exec("PRAGMA wal_checkpoint(PASSIVE)"), SQLITE_OK);
    }
  }
  int committed = -1;
  copy_while([&] {
    committed = writer.exec(
        "UPDATE t SET gen = gen + 1; INSERT INTO t SELECT 7000, gen, x'00' FROM t WHERE id = 1");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  });
  // A shared lock holds back the rollback-journal writer; the WAL writer
  // goes on.
  EXPECT_EQ(committed, wal ? SQLITE_OK : SQLITE_BUSY);
  expect_one_commit(wal ? 1 : 0);
  if (committed == SQLITE_OK) {
    EXPECT_EQ(writer.scalar("SELECT max(gen) FROM t"), "2");
  }
  EXPECT_FALSE(stdfs::exists(root_ / "dst" / "dati.mdb-shm"));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ArchiveSnapshotTest,
                         ::testing::Values("delete", "wal", "wal-restart"));

// Holding a snapshot writes nothing: the file keeps every byte and no file
// is left beside it, in either journal mode; a file that is not SQLite is
// copied as it is.
TEST_F(ArchiveSnapshotTest, TakingASnapshotWritesNothing) {
  make_archive("wal", 100);
  std::ofstream(root_ / "src" / "note.txt") << "SQLite format 2";
  const std::string before = bytes_of(archive());
  const std::set<std::string> names = names_in(root_ / "src");

  fs::copy_tree(root_ / "src", root_ / "dst", {}, &snapshots_);

  EXPECT_EQ(bytes_of(archive()), before);
  EXPECT_EQ(names_in(root_ / "src"), names);
  EXPECT_EQ(bytes_of(copy()), before);
  EXPECT_EQ(bytes_of(root_ / "dst" / "note.txt"), "SQLite format 2");
  EXPECT_EQ(Handle(copy()).scalar("PRAGMA integrity_check"), "ok");
}

// An archive that a program keeps locked for writing cannot be copied in
// one state: the copy stops with error 70 rather than take a mix.
TEST_F(ArchiveSnapshotTest, AnArchiveLockedForWritingIsRefused) {
  make_archive("delete");
  Handle writer(archive());
  ASSERT_EQ(writer.exec("BEGIN EXCLUSIVE; UPDATE t SET gen = 5"), SQLITE_OK);
  try {
    fs::copy_tree(root_ / "src", root_ / "dst", {}, &snapshots_);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
    EXPECT_NE(e.description().find("dati.mdb"), std::string::npos) << e.description();
  }
  EXPECT_FALSE(stdfs::exists(copy()));
  writer.exec("ROLLBACK");
}

}  // namespace
}  // namespace riapri::platform::db
