/*
 * Exercises Connection against SQLite archives that DbFixture builds under a temporary drive C:.
 * The tests cover open and close state, read-only opens that leave the file and any hot journal
 * untouched, and refusal of links and of files that are not archives. They also cover transaction
 * nesting, rollback on release or close, parameter binding with statement reuse, engine error
 * numbers, the busy timeout, schema listing and workgroup checks. Failures are caught through
 * error_of, and each description is checked not to repeat a password or connection string keys.
 * The fixture's scalar reads through its own read-only handle, so it shows only what reached the
 * file.
 */
#include "platform/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/db/db_fixture.h"
#include "platform/db/engine.h"
#include "platform/db/recordset.h"
#include "platform/db/workgroup.h"
#include "platform/fs/folder_path.h"

namespace riapri::platform::db {
namespace {

using testing::error_of;

// T starts with three rows whose n values sum to 6; S uses AUTOINCREMENT, so inserting into it
// creates sqlite_sequence; V is a view that the table listing must leave out.
constexpr const char* kSchema =
    "CREATE TABLE T(id INTEGER PRIMARY KEY, a TEXT COLLATE NOCASE, n REAL);"
    "INSERT INTO T(a, n) VALUES ('x', 1), ('y', 2), ('z', 3);"
    "CREATE TABLE S(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
    "CREATE VIEW V AS SELECT a FROM T;";

class ConnectionTest : public testing::DbFixture {
 protected:
  // Every test gets a fresh a.mdb at the root of the fixture's C: drive.
  void SetUp() override { make_archive("a.mdb", kSchema); }
};

TEST_F(ConnectionTest, OpensAndClosesAnExistingArchive) {
  Connection c(paths_);
  // State 0 means closed and 1 means open.
  EXPECT_EQ(c.state(), 0);
  c.open(connection_string("a.mdb"));
  EXPECT_EQ(c.state(), 1);
  // execute returns the number of rows changed: all three rows get n + 1, so the sum goes from 6
  // to 9, which the separate read below confirms.
  EXPECT_EQ(c.execute("update T set n = n + 1"), 3);
  c.close();
  EXPECT_EQ(c.state(), 0);
  // Closing an already closed connection is an error, not a no-op.
  EXPECT_EQ(error_of([&] { c.close(); }).number(), err_db::kObjectClosed);
  EXPECT_EQ(scalar("a.mdb", "select sum(n) from T"), "9.0");
  // Read through a fresh handle, the journal mode is still delete, so the connection did not leave
  // the file in a persistent mode such as WAL.
  EXPECT_EQ(scalar("a.mdb", "pragma journal_mode"), "delete");
}

// An archive opened for writing is reached through its folder held open:
// a link below the data folder on the way, or in the archive's own place,
// is refused whatever a check before the open found, and the archive
// behind it is left as it was. Reading through one stays allowed.
TEST_F(ConnectionTest, AnArchiveIsNeverWrittenThroughALink) {
  namespace stdfs = std::filesystem;
  stdfs::create_directories(root_ / "outside");
  make_archive("outside/b.mdb", kSchema);
  stdfs::create_directories(root_ / "dati");
  // dati/year is a folder link on the way to the archive, while dati/own/b.mdb is a link in the
  // archive's own place; both reach the same file outside.
  stdfs::create_directory_symlink(root_ / "outside", root_ / "dati/year");
  stdfs::create_directories(root_ / "dati/own");
  stdfs::create_symlink(root_ / "outside/b.mdb", root_ / "dati/own/b.mdb");
  // The data folder is guarded for the loop, and guard_data_folder with an empty path ends the
  // guard before the final direct read.
  fs::guard_data_folder(root_ / "dati");
  for (const char* name : {"dati\\year\\b.mdb", "dati\\own\\b.mdb"}) {
    Connection c(paths_);
    // Opening for writing through either link fails with kPathFileAccess and leaves the connection
    // closed.
    EXPECT_EQ(error_of([&] { c.open(connection_string(name)); }).number(), err::kPathFileAccess)
        << name;
    EXPECT_EQ(c.state(), 0);
    // The same link opens in Read mode, but a write on that connection still fails.
    c.set_mode(Mode::Read);
    c.open(connection_string(name));
    EXPECT_EQ(error_of([&] { c.execute("delete from T"); }).number() != 0, true) << name;
  }
  fs::guard_data_folder({});
  // All three rows remain, so no delete reached the archive behind the links.
  EXPECT_EQ(scalar("outside/b.mdb", "select count(*) from T"), "3");
}

TEST_F(ConnectionTest, ReadOnlyOpenReadsAndNeverWrites) {
  const auto file = root_ / "a.mdb";
  // bytes reads the whole file so its content can be compared before and after.
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  Connection c(paths_);
  c.set_mode(Mode::Read);
  c.open(connection_string("a.mdb"));
  Recordset rs;
  // The read-only recordset still sees the sum 1 + 2 + 3 = 6.
  rs.open("select sum(n) as s from T", c, CursorType::ForwardOnly, LockType::ReadOnly,
          CommandKind::Text);
  EXPECT_EQ(rs.field("s").to_number(), 6);
  rs.close();
  // Both a row update and a schema change are refused in Read mode.
  EXPECT_NE(error_of([&] { c.execute("update T set n = n + 1"); }).number(), 0);
  EXPECT_NE(error_of([&] { c.execute("create table U(x)"); }).number(), 0);
  c.close();
  EXPECT_EQ(bytes(), before);
  // No rollback journal is left beside the archive.
  EXPECT_FALSE(std::filesystem::exists(root_ / "a.mdb-journal"));
}

TEST_F(ConnectionTest, ReadOnlyOpenLeavesAHotJournalAsItIs) {
  // A writer that dies inside its transaction leaves a hot journal.
  const auto file = root_ / "a.mdb";
  // With a one-page cache, the child inserts 3000 rows of 1000 hex digits inside an open
  // transaction, so pages spill to the file and a journal exists; _exit ends the child with no
  // commit or close.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA cache_size=1; BEGIN; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
                 "SELECT i + 1 FROM c WHERE i < 3000) INSERT INTO T(a, n) "
                 "SELECT hex(randomblob(500)), i FROM c;",
                 nullptr, nullptr, nullptr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto journal = root_ / "a.mdb-journal";
  ASSERT_TRUE(std::filesystem::exists(journal));
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string archive_before = bytes(file), journal_before = bytes(journal);

  Connection c(paths_);
  c.set_mode(Mode::Read);
  // The read-only open fails instead of rolling the hot journal back, and the archive and the
  // journal both keep their bytes.
  EXPECT_NE(error_of([&] { c.open(connection_string("a.mdb")); }).number(), 0);
  EXPECT_EQ(bytes(file), archive_before);
  EXPECT_EQ(bytes(journal), journal_before);
}

TEST_F(ConnectionTest, RefusesWhatIsNotAnExistingArchive) {
  // A 200-byte text file, an empty file and a folder each carry the .mdb name without being an
  // archive.
  std::ofstream(root_ / "text.mdb") << std::string(200, 'x');
  std::ofstream(root_ / "empty.mdb");
  std::filesystem::create_directory(root_ / "folder.mdb");
  {
    // A real archive cut short: the header promises more pages than remain.
    make_archive("big.mdb",
                 "CREATE TABLE B(x TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                 "FROM c WHERE i < 2000) INSERT INTO B SELECT printf('%0100d', i) FROM c;");
    // Halving the size of a 2000-row archive leaves a header that counts more pages than the file
    // holds.
    std::filesystem::resize_file(root_ / "big.mdb",
                                 std::filesystem::file_size(root_ / "big.mdb") / 2);
  }
  // A missing file in an existing folder gives kFileNotFound, while a missing folder or a string
  // with no Data Source gives kPathNotFound.
  struct Case {
    std::string cs;
    long number;
  } cases[] = {
      {connection_string("missing.mdb"), err::kFileNotFound},
      {connection_string("nofolder\\missing.mdb"), err::kPathNotFound},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Password=topsecret", err::kPathNotFound},
      {connection_string("text.mdb"), err_db::kUnrecognisedFormat},
      {connection_string("empty.mdb"), err_db::kUnrecognisedFormat},
      {connection_string("big.mdb"), err_db::kUnrecognisedFormat},
      {connection_string("folder.mdb"), err::kPathFileAccess},
  };
  for (const auto& c : cases) {
    Connection conn(paths_);
    // The appended password lets each case check that the description repeats neither it nor the
    // Provider key.
    const Error e = error_of([&] { conn.open(c.cs + ";Password=topsecret"); });
    EXPECT_EQ(e.number(), c.number) << c.cs;
    EXPECT_EQ(conn.state(), 0);
    EXPECT_EQ(e.description().find("topsecret"), std::string::npos);
    EXPECT_EQ(e.description().find("Provider"), std::string::npos);
  }
  // Never creates a database.
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing.mdb"));
  // The empty file is still zero bytes, so the failed open wrote no header into it.
  EXPECT_EQ(std::filesystem::file_size(root_ / "empty.mdb"), 0u);
}

// Destroying a connection with an open transaction rolls it back, so all three rows survive.
TEST_F(ConnectionTest, ReleasedWithAnOpenTransactionRollsBack) {
  {
    Connection c(paths_);
    c.open(connection_string("a.mdb"));
    c.begin_trans();
    // execute accepts Jet's "delete *" form and reports the three deleted rows.
    EXPECT_EQ(c.execute("delete * from T"), 3);
    EXPECT_TRUE(c.in_transaction());
  }
  EXPECT_EQ(scalar("a.mdb", "select count(*) from T"), "3");
  {
    Connection c(paths_);
    c.open(connection_string("a.mdb"));
    {
      // A Transaction left without commit rolls back at scope exit and ends the transaction; after
      // commit, deleting row 'x' persists and leaves 2 rows.
      Transaction t(c);
      c.execute("delete * from T where a='x'");
    }
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(scalar("a.mdb", "select count(*) from T"), "3");
    Transaction t(c);
    c.execute("delete * from T where a='x'");
    t.commit();
  }
  EXPECT_EQ(scalar("a.mdb", "select count(*) from T"), "2");
}

TEST_F(ConnectionTest, CloseRollsBackAndClosesRecordsets) {
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  Recordset rs;
  rs.open("select * from T", c, CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  c.begin_trans();
  c.execute("delete * from T");
  c.close();
  // close rolls back the open transaction and also closes the recordset opened on it, so closing
  // that recordset again fails with kObjectClosed.
  EXPECT_EQ(rs.state(), 0);
  EXPECT_EQ(scalar("a.mdb", "select count(*) from T"), "3");
  EXPECT_EQ(error_of([&] { rs.close(); }).number(), err_db::kObjectClosed);
}

TEST_F(ConnectionTest, TransactionsNest) {
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  // Commit and rollback with no transaction open both fail with kNoTransaction.
  EXPECT_EQ(error_of([&] { c.commit_trans(); }).number(), err_db::kNoTransaction);
  EXPECT_EQ(error_of([&] { c.rollback_trans(); }).number(), err_db::kNoTransaction);
  c.begin_trans();
  c.execute("insert into S(v) values ('kept')");
  c.begin_trans();
  c.execute("insert into S(v) values ('inner')");
  EXPECT_EQ(c.transaction_depth(), 2);
  // Rolling back the inner level drops only 'inner', and committing the outer level keeps 'kept',
  // so group_concat gives just "kept".
  c.rollback_trans();
  c.commit_trans();
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(scalar("a.mdb", "select group_concat(v) from S"), "kept");
}

TEST_F(ConnectionTest, ExecuteBindsValuesAndReusesStatements) {
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  // Bound as a value, the text is stored as it is: fifty rows hold it verbatim and T still has its
  // three rows.
  const std::string evil = "x'); drop table T; --";
  for (int i = 0; i < 50; ++i) {
    c.execute("insert into S(v) values (?)", {Variant(evil)});
  }
  EXPECT_EQ(scalar("a.mdb", "select count(*) from S where v = 'x''); drop table T; --'"), "50");
  EXPECT_EQ(scalar("a.mdb", "select count(*) from T"), "3");
  // One prepared statement on the handle for the fifty executions.
  int statements = 0;
  // sqlite3_next_stmt visits every statement prepared on the handle; finding exactly one shows
  // that the same SQL text reused one prepared statement for all fifty runs.
  for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s;
       s = sqlite3_next_stmt(c.handle(), s)) {
    ++statements;
  }
  EXPECT_EQ(statements, 1);
  // A placeholder given no value fails with kUnknownColumn.
  EXPECT_EQ(error_of([&] { c.execute("insert into S(v) values (?)"); }).number(),
            err_db::kUnknownColumn);
}

TEST_F(ConnectionTest, EngineErrorsHaveTheirNumbers) {
  Connection c(paths_);
  // The password in this string must not appear in any engine error description.
  c.open(connection_string("a.mdb") + ";Password=topsecret");
  struct Case {
    const char* sql;
    long number;
    const char* says;
  } cases[] = {
      {"delete * from MOV_NONE", err::kTableNotFound, "MOV_NONE"},
      {"update T set nope = 1", err_db::kUnknownColumn, "nope"},
      {"selec * from T", err::kSyntaxError, "syntax"},
      {"select * from T where d < #99/99/2023#", err::kSyntaxError, "date"},
      {"insert into T(id) values (1)", err::kUnspecified, "UNIQUE"},
  };
  // Each case pairs SQL with its number and a word the description must contain; an impossible
  // date is a syntax error naming the date, and a duplicate key falls to kUnspecified.
  for (const auto& k : cases) {
    const Error e = error_of([&] { c.execute(k.sql); });
    EXPECT_EQ(e.number(), k.number) << k.sql;
    EXPECT_NE(e.description().find(k.says), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("topsecret"), std::string::npos);
    EXPECT_EQ(e.description().find("Data Source"), std::string::npos);
  }
  struct Code {
    int rc;
    long number;
  } codes[] = {
      {SQLITE_BUSY, err_db::kLocked},
      {SQLITE_LOCKED, err_db::kLocked},
      {SQLITE_FULL, err::kDiskFull},
      {SQLITE_IOERR_WRITE, err::kPathFileAccess},
      {SQLITE_NOTADB, err_db::kUnrecognisedFormat},
      {SQLITE_PERM, err::kUnspecified},
  };
  for (const auto& k : codes) {
    // throw_engine_error maps raw result codes even with a null handle: busy and locked both give
    // kLocked, and full gives kDiskFull. A write I/O error gives kPathFileAccess, not-a-database
    // gives kUnrecognisedFormat, and other codes such as SQLITE_PERM give kUnspecified.
    EXPECT_EQ(error_of([&] { throw_engine_error(nullptr, k.rc); }).number(), k.number) << k.rc;
  }
}

TEST_F(ConnectionTest, LockedArchiveFailsWithinTheBusyTimeout) {
  Connection writer(paths_);
  writer.open(connection_string("a.mdb"));
  writer.begin_trans();
  writer.execute("delete * from T where a='x'");
  Connection other(paths_);
  // The 100 ms busy timeout bounds how long this connection waits on the writer's lock before
  // failing.
  other.set_busy_timeout_ms(100);
  other.open(connection_string("a.mdb"));
  EXPECT_EQ(error_of([&] { other.execute("delete * from T"); }).number(), err_db::kLocked);
  // A begin_trans that cannot take the lock fails without leaving a transaction counted.
  EXPECT_EQ(error_of([&] { other.begin_trans(); }).number(), err_db::kLocked);
  EXPECT_FALSE(other.in_transaction());
  writer.commit_trans();
  // After the writer commits, one of the three rows is gone, so two are deleted here.
  EXPECT_EQ(other.execute("delete * from T"), 2);
}

TEST_F(ConnectionTest, SchemaListsUserTablesOnly) {
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  // This insert creates sqlite_sequence, an engine table that must not be listed; view V is also
  // absent, and the names come back as S then T.
  c.execute("insert into S(v) values ('makes sqlite_sequence')");
  auto rs = c.open_schema_tables();
  std::vector<std::string> names;
  for (; !rs->eof(); rs->move_next()) names.push_back(rs->field("table_name").to_text());
  EXPECT_EQ(names, (std::vector<std::string>{"S", "T"}));
}

TEST_F(ConnectionTest, CommandNeedsAConnection) {
  Command cmd;
  cmd.set_command_text("delete * from T");
  // A command without an active connection fails with kNoConnection; once attached, it runs and
  // reports 3 rows.
  EXPECT_EQ(error_of([&] { cmd.execute(); }).number(), err_db::kNoConnection);
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  cmd.set_active_connection(c);
  EXPECT_EQ(cmd.execute(), 3);
}

TEST_F(ConnectionTest, WorkgroupIsCheckedAtOpen) {
  // The workgroup file holds user Admin with password pw-right.
  write_workgroup(root_ / "system.mdw", "Admin", "pw-right");
  const std::string base = connection_string("a.mdb") + ";Jet OLEDB:System database=C:\\system.mdw";
  {
    Connection c(paths_);
    // "admin" matches the stored "Admin", so the user name is compared without regard to case.
    c.open(base + ";User ID=admin;Password=pw-right");
    EXPECT_EQ(c.state(), 1);
  }
  struct Case {
    std::string cs;
    const char* secret;
  } cases[] = {
      {base + ";User ID=Admin;Password=pw-wrong", "pw-wrong"},
      {base + ";User ID=Nobody;Password=pw-right", "pw-right"},
      {connection_string("a.mdb") +
           ";Jet OLEDB:System database=C:\\missing.mdw;User ID=Admin;Password=pw-right",
       "pw-right"},
  };
  for (const auto& k : cases) {
    Connection c(paths_);
    // A wrong password, an unknown user and a missing workgroup file each fail at open, leave the
    // connection closed, and keep the secret out of the description.
    const Error e = error_of([&] { c.open(k.cs); });
    EXPECT_NE(e.number(), 0);
    EXPECT_EQ(c.state(), 0);
    EXPECT_EQ(e.description().find(k.secret), std::string::npos) << e.description();
    EXPECT_EQ(e.description().find("Data Source"), std::string::npos);
  }
}

}  // namespace
}  // namespace riapri::platform::db
