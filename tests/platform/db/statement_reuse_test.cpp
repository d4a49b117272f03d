// Statements, translations and column lookups that the layer keeps between
// calls must give the same results as building them afresh each time.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_fixture.h"
#include "platform/db/engine.h"
#include "platform/db/recordset.h"

namespace riapri::platform::db {
namespace {

using testing::error_of;

constexpr const char* kSchema =
    "CREATE TABLE T(Code TEXT COLLATE NOCASE, Descr TEXT DEFAULT 'none', Qta REAL,"
    " Giorno DATE);"
    "CREATE TABLE C(n INTEGER);"
    "INSERT INTO C VALUES (0);";

class StatementReuseTest : public testing::DbFixture {
 protected:
  void SetUp() override {
    make_archive("a.mdb", kSchema);
    conn_.open(connection_string("a.mdb"));
  }
  // Runs more distinct statements than the connection keeps, so that its
  // statement cache is emptied.
  void flood_statement_cache() {
    for (int i = 0; i < 300; ++i) conn_.execute("select " + std::to_string(i) + " from C");
  }
  Connection conn_{paths_};
};

TEST_F(StatementReuseTest, RowsAddedAndUpdatedAcrossAnEmptiedCacheAndChangingColumnSets) {
  Recordset rs;
  rs.open("T", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
  // The same set of columns, assigned in two orders, then a smaller set,
  // then none: each row holds exactly what it was given.
  rs.add_new();
  rs.set_field("Code", "A");
  rs.set_field("Qta", 1);
  rs.add_new();
  rs.set_field("QTA", 2);
  rs.set_field("code", "B");
  flood_statement_cache();
  rs.add_new();
  rs.set_field("Code", "C");
  rs.add_new();
  rs.update();
  flood_statement_cache();
  rs.add_new();
  rs.set_field("Code", "D");
  rs.set_field("Qta", 4);
  rs.set_field("Giorno", "02/03/2024");
  rs.update();
  EXPECT_EQ(scalar("a.mdb",
                   "select group_concat(coalesce(Code, '-') || ':' || Descr || ':' ||"
                   " coalesce(Qta, '-') || ':' || coalesce(Giorno, '-'), ' ') from"
                   " (select * from T order by rowid)"),
            "A:none:1.0:- B:none:2.0:- C:none:-:- -:none:-:- D:none:4.0:2024-03-02");

  // Edits of existing rows through the kept statements, the cache emptied
  // in between; each row reads back as stored.
  rs.move_first();
  rs.set_field("Descr", "uno");
  rs.update();
  EXPECT_EQ(rs.field("descr").to_text(), "uno");
  flood_statement_cache();
  rs.move_next();
  rs.set_field("Descr", "due");
  rs.set_field("Qta", "7");
  rs.move_next();  // saves the edit
  flood_statement_cache();
  rs.set_field("Descr", "tre");
  rs.update();
  EXPECT_EQ(rs.field("Qta"), Variant::null());
  EXPECT_EQ(scalar("a.mdb",
                   "select group_concat(Descr || ':' || coalesce(Qta, '-'), ' ') from"
                   " (select * from T order by rowid limit 3)"),
            "uno:1.0 due:7.0 tre:-");
}

TEST_F(StatementReuseTest, FieldNamesResolveInAnySpellingAndOrder) {
  conn_.execute("insert into T(Code, Descr, Qta) values ('X', 'ics', 3)");
  Recordset rs;
  rs.open("select Code, Descr, Qta from T", conn_, CursorType::ForwardOnly, LockType::ReadOnly,
          CommandKind::Text);
  // The same names in a repeated order, then out of order and in other
  // cases: each still gives its own column.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(rs.field("Code").to_text(), "X");
    EXPECT_EQ(rs.field("Descr").to_text(), "ics");
    EXPECT_EQ(rs.field("Qta"), Variant(3.0));
  }
  EXPECT_EQ(rs.field("qta"), Variant(3.0));
  EXPECT_EQ(rs.field("CODE").to_text(), "X");
  EXPECT_EQ(rs.field("descr").to_text(), "ics");
  EXPECT_EQ(rs.field("Code").to_text(), "X");
  // An unknown name fails every time, also after known names were cached.
  EXPECT_EQ(error_of([&] { (void)rs.field("Cod"); }).number(), err_db::kItemNotFound);
  EXPECT_EQ(error_of([&] { (void)rs.field("Cod"); }).number(), err_db::kItemNotFound);
  EXPECT_EQ(error_of([&] { rs.set_field("Code", "Y"); }).number(), err_db::kNotUpdatable);
}

TEST_F(StatementReuseTest, RepeatedExecutesTranslateEachTextAndSeeBoundValues) {
  // The same Jet text run many times, with its parameters changing, and a
  // second text that translates to the same SQLite statement.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(conn_.execute("update C set n = n + ?", {Variant(i)}), 1);
  }
  EXPECT_EQ(scalar("a.mdb", "select n from C"), "15");
  EXPECT_EQ(conn_.execute("delete * from T"), 0);
  conn_.execute("insert into T(Code) values ('Z')");
  EXPECT_EQ(conn_.execute("delete from T"), 1);
  conn_.execute("insert into T(Code) values ('Z')");
  EXPECT_EQ(conn_.execute("delete * from T"), 1);
  flood_statement_cache();
  EXPECT_EQ(conn_.execute("update C set n = n + ?", {Variant(5)}), 1);
  EXPECT_EQ(scalar("a.mdb", "select n from C"), "20");
  // A text that fails to translate or prepare fails again when repeated.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(error_of([&] { conn_.execute("select * from MISSING"); }).number(),
              err::kTableNotFound);
  }
  // Reopened, the connection starts from nothing kept.
  conn_.close();
  conn_.open();
  EXPECT_EQ(conn_.execute("update C set n = n + ?", {Variant(1)}), 1);
  EXPECT_EQ(scalar("a.mdb", "select n from C"), "21");
}

}  // namespace
}  // namespace riapri::platform::db
