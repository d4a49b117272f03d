/*
 * Tests table_exists against an archive built as a SQLite file and opened through a Jet connection
 * string whose C: drive is mapped to a temporary folder. It must answer false for a connection
 * that was never opened or has been closed. It matches user tables by trimmed name without regard
 * to case, but not views, system tables, partial names or an empty name.
 */
#include "archive/table_probe.h"

#include <gtest/gtest.h>

#include "platform/fs/path_map.h"
#include "support/archive_sql.h"
#include "support/temp_dir.h"

namespace riapri::archive {
namespace {

class TableProbe : public ::testing::Test {
 protected:
  TableProbe() { paths.map("C:", dir.path()); }

  // An archive made of `schema`, opened without a workgroup file.
  platform::db::Connection& open(const std::string& schema) {
    {
      // The writer is scoped so that it is destroyed before the connection opens the same file.
      test::ArchiveSql sql(dir.path() / "probe.mdb", true);
      sql.exec("pragma user_version = 1");  // a valid file even without tables
      if (!schema.empty()) sql.exec(schema);
    }
    connection.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\probe.mdb");
    return connection;
  }

  test::TempDir dir;
  platform::fs::PathMap paths;
  platform::db::Connection connection{paths};
};

TEST_F(TableProbe, NeverOpenedConnectionIsFalse) {
  EXPECT_FALSE(table_exists(connection, "MOV_MAG"));
}

TEST_F(TableProbe, NoUserTableIsFalse) { EXPECT_FALSE(table_exists(open(""), "MOV_MAG")); }

TEST_F(TableProbe, MatchesTrimmedNamesWithoutRegardToCase) {
  auto& c = open(
      "create table MOV_MAG(a); create table Scadenziario(b); create view V_MAG as select a "
      "from MOV_MAG");
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"MOV_MAG", true},        {"  mov_mag ", true}, {" MOV_MAG", true}, {"SCADENZIARIO", true},
      {"mov mag", false},       {"MOV_MA", false},    {"V_MAG", false},  // a view is not a table
      {"sqlite_master", false}, {"", false},
  };
  // Leading and trailing blanks are dropped and case is ignored, but an inner blank or a missing
  // letter gives no match.
  for (const auto& k : cases) EXPECT_EQ(table_exists(c, k.name), k.found) << k.name;
}

TEST_F(TableProbe, ClosedAfterUseIsFalse) {
  auto& c = open("create table MOV_MAG(a)");
  EXPECT_TRUE(table_exists(c, "mov_mag"));
  c.close();
  EXPECT_FALSE(table_exists(c, "mov_mag"));
}

}  // namespace
}  // namespace riapri::archive
