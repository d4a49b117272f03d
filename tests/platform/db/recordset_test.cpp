/*
 * Tests Recordset on an archive built from kSchema: each test opens a recordset on the shared
 * connection with a cursor type, a lock type and a command kind. It then moves through the rows,
 * reads fields by name in any letter case, and writes through set_field, add_new and update.
 * Writes are checked both through the recordset and through scalar(), which reads the archive file
 * on its own, so each value is seen as stored. Failures are compared by error number through
 * error_of.
 */
#include "platform/db/recordset.h"

#include <gtest/gtest.h>

#include "platform/db/db_fixture.h"
#include "platform/db/engine.h"
#include "platform/db/jet_sql.h"

namespace riapri::platform::db {
namespace {

using testing::error_of;

// ART holds two codes that differ only in case (A1 and a1), a code with a doubled quote that is
// stored as b'2, and a NULL Qta, so "order by Qta" gives C3, A1, b'2, a1. Attivo -1 reads back as
// true. The recursive CTE fills BIG with n = 1..1000 and t = 'r1'..'r1000'.
constexpr const char* kSchema =
    "CREATE TABLE ART(CodArt TEXT COLLATE NOCASE, Descr TEXT COLLATE NOCASE DEFAULT 'none',"
    " Qta REAL, Giorno DATE, Quando DATETIME, Ora TIME, Attivo BOOLEAN);"
    "INSERT INTO ART VALUES ('A1', 'primo', 1, '2023-12-31', '2023-12-31 10:11:12', '08:30:00', "
    "-1),"
    " ('b''2', 'Perché', 2.5, NULL, NULL, NULL, 0), ('C3', 'terzo', NULL, NULL, NULL, NULL, NULL),"
    " ('a1', 'dup', 4, NULL, NULL, NULL, 0);"
    "CREATE TABLE EMPTY(x INTEGER, y TEXT);"
    "CREATE TABLE BIG(n INTEGER, t TEXT);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)"
    " INSERT INTO BIG SELECT i, 'r' || i FROM c;";

// conn_ is built from the fixture's paths_ when the fixture is constructed, but it opens only in
// SetUp, after make_archive has written a.mdb.
class RecordsetTest : public testing::DbFixture {
 protected:
  void SetUp() override {
    make_archive("a.mdb", kSchema);
    conn_.open(connection_string("a.mdb"));
  }
  Connection conn_{paths_};
};

TEST_F(RecordsetTest, CountsAndMovesByCursorType) {
  struct Case {
    CursorType cursor;
    LockType lock;
    // The count record_count() must report: the row count for keyset and static cursors, -1 for a
    // forward-only one.
    long long count;
  } cases[] = {
      {CursorType::Keyset, LockType::ReadOnly, 4},
      {CursorType::Keyset, LockType::Optimistic, 4},
      {CursorType::Keyset, LockType::Pessimistic, 4},
      {CursorType::Static, LockType::ReadOnly, 4},
      {CursorType::Static, LockType::Pessimistic, 4},
      {CursorType::ForwardOnly, LockType::ReadOnly, -1},
  };
  for (const auto& c : cases) {
    Recordset rs;
    rs.open("select * from ART order by Qta", conn_, c.cursor, c.lock, CommandKind::Text);
    EXPECT_EQ(rs.record_count(), c.count);
    std::vector<std::string> codes;
    for (; !rs.eof(); rs.move_next()) codes.push_back(rs.field("codart").to_text());
    EXPECT_EQ(codes, (std::vector<std::string>{"C3", "A1", "b'2", "a1"}));
    // Once move_next has passed the last row, both reading a field and moving again fail with
    // kNoCurrentRow.
    EXPECT_EQ(error_of([&] { (void)rs.field("CodArt"); }).number(), err::kNoCurrentRow);
    EXPECT_EQ(error_of([&] { rs.move_next(); }).number(), err::kNoCurrentRow);
    // move_first goes back to the first row for every case in the table, the forward-only cursor
    // included.
    rs.move_first();
    EXPECT_EQ(rs.field("CODART").to_text(), "C3");
    EXPECT_EQ(error_of([&] { (void)rs.field("nope"); }).number(), err_db::kItemNotFound);
    rs.close();
    EXPECT_EQ(rs.state(), 0);
  }
}

// An empty table is at eof as soon as it opens, so there is no row for move_first or field. An
// aggregate over it still gives one row, whose value is null.
TEST_F(RecordsetTest, EmptyResultsAndAggregates) {
  for (CursorType cursor : {CursorType::Keyset, CursorType::Static, CursorType::ForwardOnly}) {
    Recordset rs;
    rs.open("EMPTY", conn_, cursor, LockType::ReadOnly, CommandKind::Table);
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(error_of([&] { rs.move_first(); }).number(), err::kNoCurrentRow);
    EXPECT_EQ(error_of([&] { (void)rs.field("x"); }).number(), err::kNoCurrentRow);
    Recordset sum;
    sum.open("select sum(x) as s from EMPTY", conn_, cursor, LockType::ReadOnly, CommandKind::Text);
    EXPECT_FALSE(sum.eof());
    EXPECT_TRUE(sum.field("s").is_null());
  }
}

TEST_F(RecordsetTest, OpeningReadsNothingButChecksNames) {
  Recordset by_name;
  by_name.open("BIG", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
  Recordset by_select;
  by_select.open("select * from BIG", conn_, CursorType::Keyset, LockType::Optimistic,
                 CommandKind::Text);
  // Opening runs no fetch, whether the source is a table name or a select.
  EXPECT_EQ(by_name.rows_fetched(), 0);
  EXPECT_EQ(by_select.rows_fetched(), 0);
  by_name.add_new();
  by_name.set_field("n", 1001);
  by_name.update();
  by_select.add_new();
  by_select.set_field("N", 1002);
  by_select.update();
  // add_new and update insert without reading the existing rows.
  EXPECT_EQ(by_name.rows_fetched(), 0);
  EXPECT_EQ(by_select.rows_fetched(), 0);
  EXPECT_EQ(scalar("a.mdb", "select count(*) from BIG"), "1002");
  // Read when first needed: then the count is exact and includes the rows added.
  EXPECT_EQ(by_name.record_count(), 1002);
  EXPECT_EQ(by_name.rows_fetched(), 1002);
  // A forward-only cursor streams: the current row and one row ahead.
  Recordset stream;
  stream.open("select * from BIG", conn_, CursorType::ForwardOnly, LockType::ReadOnly,
              CommandKind::Text);
  EXPECT_EQ(stream.field("n").to_number(), 1);
  stream.move_next();
  EXPECT_EQ(stream.field("n").to_number(), 2);
  // After two rows have been read the count is 3: the current row and one row ahead.
  EXPECT_EQ(stream.rows_fetched(), 3);

  struct Case {
    const char* source;
    CommandKind kind;
    long number;
  } cases[] = {
      {"MOV_NONE", CommandKind::Table, err::kTableNotFound},
      {"select * from MOV_NONE", CommandKind::Text, err::kTableNotFound},
      {"select nope from BIG", CommandKind::Text, err_db::kUnknownColumn},
      {"select * from BIG where d = #1/1/2024", CommandKind::Text, err::kSyntaxError},
  };
  for (const auto& c : cases) {
    for (LockType lock : {LockType::ReadOnly, LockType::Optimistic}) {
      Recordset rs;
      const Error e = error_of([&] { rs.open(c.source, conn_, CursorType::Keyset, lock, c.kind); });
      EXPECT_EQ(e.number(), c.number) << c.source;
      // A failed open leaves the recordset closed (state 0), whatever the lock type.
      EXPECT_EQ(rs.state(), 0);
    }
  }
}

// Only the assigned columns are inserted, so Descr takes its default 'none'. Text in dd/mm/yyyy is
// stored as ISO, so "01/02/2024" becomes 2024-02-01. "10:20" becomes 10:20:00, true becomes -1 and
// the text "12.5" becomes the number 12.5.
TEST_F(RecordsetTest, AddNewInsertsOnlyTheAssignedColumns) {
  Recordset rs;
  rs.open("select * from ART", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Text);
  EXPECT_EQ(rs.record_count(), 4);
  rs.add_new();
  rs.set_field("CodArt", "NEW");
  rs.set_field("Giorno", "01/02/2024");
  rs.set_field("Quando", "05/06/2024 07:08:09");
  rs.set_field("Ora", "10:20");
  rs.set_field("Attivo", true);
  rs.set_field("Qta", "12.5");
  EXPECT_EQ(rs.field("codart").to_text(), "NEW");
  rs.update();
  EXPECT_EQ(rs.record_count(), 5);
  // Positioned on the new row, with the values as stored.
  EXPECT_EQ(rs.field("Descr").to_text(), "none");
  EXPECT_EQ(rs.field("Giorno").to_text(), "01/02/2024");
  EXPECT_EQ(rs.field("Qta"), Variant(12.5));
  EXPECT_EQ(scalar("a.mdb",
                   "select Descr || '|' || Giorno || '|' || Quando || '|' || Ora || '|' || Attivo "
                   "from ART where CodArt='NEW'"),
            "none|2024-02-01|2024-06-05 07:08:09|10:20:00|-1");
}

TEST_F(RecordsetTest, ValuesByDeclaredType) {
  Recordset rs;
  // Bound values compare through NOCASE: 'a1' matches both A1 and a1, but only A1 has Descr
  // 'primo', so one row is returned.
  rs.open("select * from ART where CodArt = ? and Descr = ?", conn_, CursorType::Static,
          LockType::ReadOnly, CommandKind::Text, {Variant("a1"), Variant("PRIMO")});
  EXPECT_EQ(rs.record_count(), 1);
  EXPECT_EQ(rs.field("Giorno"), Variant(DateTime{2023, 12, 31}));
  EXPECT_EQ(rs.field("Giorno").to_text(), "31/12/2023");
  EXPECT_EQ(rs.field("Quando").to_text(), "31/12/2023 10:11:12");
  EXPECT_EQ(rs.field("Ora").to_text(), "08:30:00");
  EXPECT_EQ(rs.field("Attivo"), Variant(true));
  // Qta is stored as the REAL 1.0 and still equals Variant(1).
  EXPECT_EQ(rs.field("Qta"), Variant(1));
  EXPECT_EQ(rs.field("Descr"), Variant("primo"));
  // A static read-only cursor refuses any write.
  EXPECT_EQ(error_of([&] { rs.set_field("Qta", 2); }).number(), err_db::kNotUpdatable);
}

TEST_F(RecordsetTest, WritesBackThroughTheRowKey) {
  Recordset rs;
  // The filter drops the a1 row. The alias Codice still maps back to CodArt, so the row can be
  // written.
  rs.open("select CodArt as Codice, Qta, Giorno, Attivo from ART where Descr <> 'dup'", conn_,
          CursorType::Keyset, LockType::Pessimistic, CommandKind::Text);
  // The one row left whose code is A1.
  while (!rs.eof() && rs.field("Codice").to_text() != "A1") rs.move_next();
  ASSERT_FALSE(rs.eof());
  rs.set_field("qta", 7);
  rs.set_field("Giorno", Variant());
  rs.set_field("Attivo", false);
  rs.update();
  // The row is found again by its key, not by its code, so only the A1/primo row changes.
  EXPECT_EQ(scalar("a.mdb",
                   "select Qta || '|' || ifnull(Giorno, 'null') || '|' || Attivo from ART where "
                   "Descr='primo'"),
            "7.0|null|0");
  // The row outside the result (same code, other description) is untouched.
  EXPECT_EQ(scalar("a.mdb", "select Qta from ART where Descr='dup'"), "4.0");
  struct Bad {
    const char* column;
    Variant value;
  } bad[] = {
      {"Giorno", Variant("31/02/2024")},
      {"Giorno", Variant("domani")},
      {"Qta", Variant("dodici")},
      {"Attivo", Variant(DateTime{2024, 1, 1})},
  };
  for (const auto& b : bad) {
    // An impossible date (31 February), text that is not a date, text that is not a number, and a
    // date given for a boolean each fail as a type mismatch.
    EXPECT_EQ(error_of([&] { rs.set_field(b.column, b.value); }).number(), err::kTypeMismatch)
        << b.column;
  }
  rs.update();
  // After the rejected values, update still stores 7.0, so none of them reached the row.
  EXPECT_EQ(scalar("a.mdb", "select Qta from ART where Descr='primo'"), "7.0");
  // An edit left pending is saved by the next move.
  rs.set_field("Qta", 8);
  rs.move_first();
  EXPECT_EQ(scalar("a.mdb", "select Qta from ART where Descr='primo'"), "8.0");

  // A result that is not a plain select of one table cannot be written.
  Recordset sum;
  // A grouped result is not a plain select of one table, so it cannot be written.
  sum.open("select sum(Qta) as s, CodArt from ART group by CodArt", conn_, CursorType::Keyset,
           LockType::Optimistic, CommandKind::Text);
  EXPECT_EQ(error_of([&] { sum.set_field("CodArt", "X"); }).number(), err_db::kNotUpdatable);
  EXPECT_EQ(error_of([&] { sum.add_new(); }).number(), err_db::kNotUpdatable);
}

// A pending add_new is dropped both when the recordset is destroyed and when it is closed, so
// "LOST" is never stored.
TEST_F(RecordsetTest, PendingAddNewIsAbandonedOnRelease) {
  {
    Recordset rs;
    rs.open("ART", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
    rs.add_new();
    rs.set_field("CodArt", "LOST");
  }
  Recordset rs;
  rs.open("ART", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
  rs.add_new();
  rs.set_field("CodArt", "LOST");
  rs.close();
  EXPECT_EQ(scalar("a.mdb", "select count(*) from ART where CodArt='LOST'"), "0");
}

TEST_F(RecordsetTest, OpenCursorsOnTheirLastRowDoNotLockOthersOut) {
  Recordset sum;
  sum.open("select sum(n) as s from BIG", conn_, CursorType::ForwardOnly, LockType::ReadOnly,
           CommandKind::Text);
  // 500500 = 1000 * 1001 / 2, the sum of n over the 1000 rows of BIG.
  EXPECT_EQ(sum.field("s").to_number(), 500500);
  Recordset keyset;
  keyset.open("select * from BIG", conn_, CursorType::Keyset, LockType::ReadOnly,
              CommandKind::Text);
  EXPECT_EQ(keyset.field("n").to_number(), 1);
  // With 100 ms to wait, this connection can only commit if the two open cursors hold no lock that
  // blocks its write.
  Connection other(paths_);
  other.set_busy_timeout_ms(100);
  other.open(connection_string("a.mdb"));
  other.begin_trans();
  // "delete *" is Jet syntax; it leaves the 10 rows with n <= 10.
  other.execute("delete * from BIG where n > 10");
  other.commit_trans();
  EXPECT_EQ(scalar("a.mdb", "select count(*) from BIG"), "10");
  // Still open on the rows as they were read.
  EXPECT_EQ(keyset.record_count(), 1000);
}

TEST_F(RecordsetTest, QuotedNamesFromQuoteIdentifier) {
  Recordset rs;
  // Names quoted by quote_identifier still leave the result writable through its row key.
  rs.open("select " + quote_identifier("Qta") + " from " + quote_identifier("ART") +
              " where CodArt='C3'",
          conn_, CursorType::Keyset, LockType::Pessimistic, CommandKind::Text);
  EXPECT_TRUE(rs.field("Qta").is_null());
  rs.set_field("Qta", 3);
  rs.update();
  EXPECT_EQ(scalar("a.mdb", "select Qta from ART where CodArt='C3'"), "3.0");
}

TEST_F(RecordsetTest, ColumnNamesAndReopen) {
  Recordset rs;
  rs.open("select CodArt, Qta as Quantita from ART", conn_, CursorType::Keyset,
          LockType::Optimistic, CommandKind::Text);
  // column_names gives each alias as written, not the table's column name.
  EXPECT_EQ(rs.column_names(), (std::vector<std::string>{"CodArt", "Quantita"}));
  EXPECT_EQ(error_of([&] {
              // Opening a recordset that is already open fails with kObjectOpen; after close it
              // can be opened again.
              rs.open("ART", conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Table);
            }).number(),
            err_db::kObjectOpen);
  rs.close();
  rs.open("ART", conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Table);
  EXPECT_EQ(rs.record_count(), 4);
}

}  // namespace
}  // namespace riapri::platform::db
