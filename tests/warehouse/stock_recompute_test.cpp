/*
 * Tests recompute_stock, which on an open connection to a year's archive rewrites article stock
 * fields from the sums of MOV_MAG quantities per deposit 01 to 05. It also tests
 * recompute_company_stock, which opens the archive for a company and year itself and turns
 * failures into a reported outcome. fill_archive seeds codes that probe matching by case, accents,
 * apostrophes, spaces and duplicates, plus deposits outside 01 to 05. stock_of_row and all_stock
 * read fields back by rowid, so duplicated codes can be told apart and whole-table snapshots
 * compared around a failure.
 */
#include "warehouse/stock_recompute.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "support/carry_fixture.h"

namespace riapri::warehouse {
namespace {

using test::CarryFixture;

// The year whose archive f.connect and recompute_company_stock open. 1999 is used below as a year
// with no archive.
constexpr int kNewYear = 2024;

// Articles in table order and the movements of the new archive.
void fill_archive(test::ArchiveSql& sql) {
  // Worked sums for A: deposit 01 is 5 plus -2 from 'a' (case folded), giving 3; 02 is -7; 03 is
  // 1.5. Deposits 06, '1' and '001' match none of the five. The movement for 'X' does not reach
  // row ' X '.
  sql.exec(
      "delete from ANAG_ART; delete from MOV_MAG;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values"
      " ('A', 'Alfa', 9, 9, 9, 9, 9),"
      " ('B', 'Beta', 9, 9, 9, 9, 9),"
      " ('O''NEIL', 'Apos', 9, 9, 9, 9, 0),"
      " (' X ', 'Blank', 1, 1, 7, 7, 7),"
      " ('D', 'Delta first', 9, 9, 9, 9, 9),"
      " ('d', 'Delta second', 9, 9, 5, 5, 5),"
      " ('è1', NULL, 9, 9, 9, 9, 9);"
      "insert into MOV_MAG(CodArt, Dep, Qta) values"
      " ('A', '01', 5), ('a', '01', -2), ('A', '02', -7), ('A', '03', 1.5),"
      " ('A', '06', 50), ('A', '1', 50), ('A', '001', 50),"
      " ('B', '01', NULL),"
      " ('O''NEIL', '05', 2), ('o''neil', '05', 1),"
      " ('X', '01', 4),"
      " ('D', '04', 6),"
      " ('è1', '01', 4), ('È1', '01', 100);");
}

// Reads one row by rowid, one query per field, so rows that share a code (D and d) can be read
// separately.
std::array<double, 5> stock_of_row(test::ArchiveSql& sql, int rowid) {
  std::array<double, 5> out{};
  const char* fields[] = {"Giacenza1", "giacenza2", "giacenza3", "giacenza4", "giacenza5"};
  for (int j = 0; j < 5; ++j) {
    out[j] = std::stod(sql.text(std::string("select ") + fields[j] +
                                " from ANAG_ART where rowid = " + std::to_string(rowid)));
  }
  return out;
}

std::vector<std::array<double, 5>> all_stock(test::ArchiveSql& sql) {
  std::vector<std::array<double, 5>> out;
  // Relies on rowids running from 1 to max without gaps, which holds after fill_archive's
  // delete-then-insert.
  for (int r = 1; r <= sql.integer("select max(rowid) from ANAG_ART"); ++r) {
    out.push_back(stock_of_row(sql, r));
  }
  return out;
}

TEST(StockRecompute, WritesTheSumsOfEachDepositToTheFirstRowOfEachCode) {
  CarryFixture f;
  fill_archive(f.new_sql());
  auto db = f.connect(kNewYear);

  test::Recorder<> seen;

  const StockResult result = recompute_stock(*db, seen);

  EXPECT_EQ(result.outcome, StockOutcome::Done);
  // Six of the seven rows are handled; only ' X ' is skipped. The lookup for 'd' lands on row 5,
  // so row 5 is written twice with the same sums.
  EXPECT_EQ(result.articles_written, 6);
  struct Expected {
    int rowid;
    std::array<double, 5> stock;
  };
  // Rows 4 and 6 show that fields 1 and 2 of every row are zeroed first, while fields 3 to 5
  // change only on a row that receives sums.
  const Expected cases[] = {
      {1, {3, -7, 1.5, 0, 0}},  // deposits 06, 1 and 001 count for nothing; case folded
      {2, {0, 0, 0, 0, 0}},     // a Null sum is 0
      {3, {0, 0, 0, 0, 3}},     // apostrophe: summed and found
      {4, {0, 0, 7, 7, 7}},     // " X " is not found: zeroed 1-2, fields 3-5 kept
      {5, {0, 0, 0, 6, 0}},     // first row of code D receives the sums
      {6, {0, 0, 5, 5, 5}},     // the second row of the same code is never found
      {7, {104, 0, 0, 0, 0}},   // è1 and È1 are one code, as Jet compares them
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stock_of_row(f.new_sql(), c.rowid), c.stock) << "row " << c.rowid;
  }

  // One progress line per article found, the code as read; the row of
  // " X " is not found and has none.
  const auto& lines = seen.lines;
  // One line for each article handled, matching articles_written.
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ripristino in corso articolo: O'NEIL - Apos"),
            lines.end());
  // A Null description shows as nothing after " - ".
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ripristino in corso articolo: è1 - "),
            lines.end());
  EXPECT_TRUE(seen.busy_now);  // the caller ends the busy state
  EXPECT_TRUE(seen.failures.empty());
  // Progress ticks are reported while the recomputation runs.
  EXPECT_GT(seen.ticks, 0);
  // On success, no transaction is left open.
  EXPECT_FALSE(db->in_transaction());
}

TEST(StockRecompute, AnAccentedCodeIsOneArticleWhateverTheCaseOfItsMovements) {
  CarryFixture f;
  f.new_sql().exec(
      "delete from ANAG_ART; delete from MOV_MAG;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values ('caffè', 'Caffè in grani', 1, 1, 1, 1, 1);"
      "insert into MOV_MAG(CodArt, Dep, Qta) values ('caffè', '01', 5), ('CAFFÈ', '02', 7);");
  auto db = f.connect(kNewYear);

  test::Recorder<> seen;
  EXPECT_EQ(recompute_stock(*db, seen).articles_written, 1);

  // Both spellings are summed into one row: 5 in deposit 01 and 7 in deposit 02. Fields 3 to 5 are
  // rewritten as 0.
  EXPECT_EQ(stock_of_row(f.new_sql(), 1), (std::array<double, 5>{5, 7, 0, 0, 0}));
  EXPECT_EQ(seen.lines,
            std::vector<std::string>{"Ripristino in corso articolo: caffè - Caffè in grani"});
}

TEST(StockRecompute, AFailureHalfWayLeavesEveryStockFieldAsItWas) {
  CarryFixture f;
  fill_archive(f.new_sql());
  // The zeroing passes; writing O'NEIL's deposit 05 sum is refused, after
  // A, B and D were written.
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.giacenza5 <> 0 "
      "begin select raise(abort, 'refused by the archive'); end");
  // Snapshot of every row, taken before the trigger can fire.
  const auto before = all_stock(f.new_sql());
  auto db = f.connect(kNewYear);

  test::Recorder<> seen;
  // recompute_stock lets the error escape to its caller.
  EXPECT_THROW(recompute_stock(*db, seen), platform::Error);

  // The rows for A, B and D that were already written are restored along with everything else.
  EXPECT_EQ(all_stock(f.new_sql()), before);
  EXPECT_FALSE(db->in_transaction());
}

TEST(StockRecompute, InsideTheCallersTransactionAFailureUndoesOnlyItsOwnWork) {
  CarryFixture f;
  fill_archive(f.new_sql());
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.CodArt = 'è1' and "
      "new.Giacenza1 <> 0 begin select raise(abort, 'refused'); end");
  auto db = f.connect(kNewYear);
  // The caller's own transaction holds an insert made before the recomputation starts.
  db->begin_trans();
  db->execute("insert into MOV_MAG(CodArt, Dep, Qta) values (?, '03', 1)", {"B"});

  test::Recorder<> seen;
  EXPECT_THROW(recompute_stock(*db, seen), platform::Error);
  // The caller's transaction survives the failure and can still be committed.
  ASSERT_TRUE(db->in_transaction());
  db->commit_trans();

  // Two B movements, the seeded one and the caller's, show that the caller's insert was kept.
  EXPECT_EQ(f.new_sql().integer("select count(*) from MOV_MAG where CodArt = 'B'"), 2);
  // Row 1 is back at 9, so the recomputation's own writes were undone.
  EXPECT_EQ(stock_of_row(f.new_sql(), 1), (std::array<double, 5>{9, 9, 9, 9, 9}));
}

TEST(StockRecompute, ANullCodeFailsAndChangesNothing) {
  CarryFixture f;
  fill_archive(f.new_sql());
  // A Null code makes the whole recomputation fail.
  f.new_sql().exec(
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values (NULL, 'n', 3, 3, 3, 3, 3)");
  const auto before = all_stock(f.new_sql());
  auto db = f.connect(kNewYear);
  test::Recorder<> seen;
  try {
    recompute_stock(*db, seen);
    FAIL() << "a Null code must fail";
  } catch (const platform::Error& e) {
    // The error is Invalid use of Null, the same number the window shows in its box.
    EXPECT_EQ(e.number(), platform::err::kInvalidUseOfNull);
  }
  EXPECT_EQ(all_stock(f.new_sql()), before);
}

TEST(StockRecompute, AnEmptyArticleTableRebuildsNothing) {
  CarryFixture f;
  f.new_sql().exec("delete from ANAG_ART");
  // Uses the fixture's own movements; the count is kept so the run can be shown not to touch
  // MOV_MAG.
  const long long movements = f.new_sql().count("MOV_MAG");
  auto db = f.connect(kNewYear);
  test::Recorder<> seen;

  const StockResult result = recompute_stock(*db, seen);

  EXPECT_EQ(result.outcome, StockOutcome::NoArticle);
  EXPECT_EQ(result.articles_written, 0);
  EXPECT_TRUE(seen.lines.empty());
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), movements);
  EXPECT_FALSE(db->in_transaction());
}

// As a step of its own, the recomputation opens the archive of the year and
// traps its failures.
TEST(StockRecompute, OfACompanyOpensTheArchiveOfTheYearAndReportsItsFailures) {
  CarryFixture f;
  fill_archive(f.new_sql());
  test::Recorder<> seen;
  // Company 1 and the new year resolve to the same archive that new_sql reads.
  const StockResult done = recompute_company_stock(f.context(), 1, kNewYear, seen);
  EXPECT_EQ(done.outcome, StockOutcome::Done);
  EXPECT_EQ(done.articles_written, 6);
  EXPECT_EQ(stock_of_row(f.new_sql(), 1), (std::array<double, 5>{3, -7, 1.5, 0, 0}));

  f.new_sql().exec(
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values (NULL, 'n', 3, 3, 3, 3, 3)");
  const auto before = all_stock(f.new_sql());
  test::Recorder<> failing;
  // The error is caught inside the call and reported once, under RIPRISTINA_MAGAZZINO, with its
  // number.
  EXPECT_EQ(recompute_company_stock(f.context(), 1, kNewYear, failing).outcome,
            StockOutcome::Failed);
  ASSERT_EQ(failing.failures.size(), 1u);
  EXPECT_EQ(failing.failures[0].procedure, "RIPRISTINA_MAGAZZINO");
  EXPECT_EQ(failing.failures[0].number, platform::err::kInvalidUseOfNull);
  EXPECT_EQ(all_stock(f.new_sql()), before);

  test::Recorder<> missing;
  // A year with no archive also yields Failed with one reported failure rather than an exception.
  EXPECT_EQ(recompute_company_stock(f.context(), 1, 1999, missing).outcome, StockOutcome::Failed);
  ASSERT_EQ(missing.failures.size(), 1u);
  EXPECT_EQ(missing.failures[0].procedure, "RIPRISTINA_MAGAZZINO");
}

}  // namespace
}  // namespace riapri::warehouse
