/*
 * Tests the workgroup file. write_workgroup stores one account with a hashed password.
 * check_workgroup accepts the account name in any capitals with the right password. Every refusal
 * throws an Error that names the file and the reason. failure runs one check and returns its error
 * text, while asserting that neither the password nor the account name leaks into it. Rewriting a
 * file after a successful check must make the next check read the new contents.
 */
#include "platform/db/workgroup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "platform/os/error.h"
#include "support/temp_dir.h"

namespace riapri::platform::db {
namespace {

constexpr const char* kPassword = "Pw-of-this-test-7";

// The description of the error that `check` throws; "" when it throws none.
template <typename F>
std::string failure(F check) {
  // Only platform Error is caught and turned into its text; a passing check returns "", and any
  // other exception fails the test.
  try {
    check();
  } catch (const Error& e) {
    EXPECT_EQ(e.description().find(kPassword), std::string::npos) << e.description();
    // The account name must stay out of error texts as well.
    EXPECT_EQ(e.description().find("Operatore"), std::string::npos) << e.description();
    return e.description();
  }
  return {};
}

TEST(Workgroup, WrittenAccountVerifiesAndNamesMatchWithoutCase) {
  test::TempDir dir;
  const auto file = dir.path() / "System.mdw";
  write_workgroup(file, "Operatore", kPassword);
  EXPECT_NO_THROW(check_workgroup(file, "Operatore", kPassword));
  EXPECT_NO_THROW(check_workgroup(file, "OPERATORE", kPassword));
  EXPECT_NO_THROW(check_workgroup(file, "operatore", kPassword));
}

// Every wrong credential gets the same account message, whichever part is wrong. A missing path or
// a folder says "missing", a file that is not SQLite says "not a workgroup file", and an SQLite
// file without accounts says "holds no accounts".
TEST(Workgroup, RefusalsNameTheFileAndNeverTheSecrets) {
  test::TempDir dir;
  const auto file = dir.path() / "System.mdw";
  write_workgroup(file, "Operatore", kPassword);
  const auto garbage = dir.path() / "garbage.mdw";
  // 4096 bytes of 'x' cannot be read as an SQLite database.
  std::ofstream(garbage) << std::string(4096, 'x');
  const auto empty_db = dir.path() / "empty.mdw";
  {
    // A valid SQLite database that holds only an unrelated table.
    sqlite3* db = nullptr;
    sqlite3_open(empty_db.c_str(), &db);
    sqlite3_exec(db, "create table other(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  struct Case {
    std::filesystem::path file;
    const char* user;
    std::string password;
    const char* says;
  };
  const Case cases[] = {
      {file, "Operatore", std::string(kPassword) + "x", "not a valid account name or password"},
      {file, "Operatore", "", "not a valid account name or password"},
      {file, "Operatore ", kPassword, "not a valid account name or password"},
      {file, "Altro", kPassword, "not a valid account name or password"},
      {dir.path() / "missing.mdw", "Operatore", kPassword, "missing"},
      {dir.path(), "Operatore", kPassword, "missing"},  // a folder, not a file
      {garbage, "Operatore", kPassword, "not a workgroup file"},
      {empty_db, "Operatore", kPassword, "holds no accounts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + c.says);
    const std::string d = failure([&] { check_workgroup(c.file, c.user, c.password); });
    EXPECT_NE(d.find(c.says), std::string::npos) << d;
    EXPECT_NE(d.find(c.file.string()), std::string::npos) << d;
  }
  // Checking never creates the file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.mdw"));
}

// A successful check is remembered, as the inline note says. Rewriting the file with a new
// password must override that answer.
TEST(Workgroup, RewrittenFileIsCheckedAfresh) {
  test::TempDir dir;
  const auto file = dir.path() / "System.mdw";
  write_workgroup(file, "Operatore", kPassword);
  check_workgroup(file, "Operatore", kPassword);  // remembered from here on
  write_workgroup(file, "Operatore", "another-one");
  EXPECT_NE(failure([&] { check_workgroup(file, "Operatore", kPassword); }), "");
  EXPECT_NO_THROW(check_workgroup(file, "Operatore", "another-one"));

  // The same hash under another account: the remembered answer does not
  // bring back the account that is gone.
  write_workgroup_hash(file, "Altro", hash_workgroup_password(kPassword));
  // Renaming the account while keeping the same hash must still refuse the old name.
  EXPECT_NE(failure([&] { check_workgroup(file, "Operatore", kPassword); }), "");
}

// Reads the accounts table directly. It must hold exactly one row, with the name as written and a
// hash starting with the "$argon2id$" prefix that does not contain the password.
TEST(Workgroup, StoresAnArgon2idHashNotThePassword) {
  test::TempDir dir;
  const auto file = dir.path() / "System.mdw";
  write_workgroup(file, "Operatore", kPassword);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select name, password_hash from accounts", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Operatore");
  const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find(kPassword), std::string::npos);
  // A second step returning SQLITE_DONE shows that only one account row exists.
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
}  // namespace riapri::platform::db
