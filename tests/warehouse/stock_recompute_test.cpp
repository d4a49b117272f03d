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

constexpr int kNewYear = 2024;

// Articles in table order and the movements of the new archive.
void fill_archive(test::ArchiveSql& sql) {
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
  for (int r = 1; r <= sql.integer("select max(rowid) from ANAG_ART"); ++r) {
    out.push_back(stock_of_row(sql, r));
  }
  return out;
}

TEST(StockRecompute, WritesTheSumsOfEachDepositToTheFirstRowOfEachCode) {
  CarryFixture f;
  fill_archive(f.new_sql());
  auto db = f.connect(kNewYear);

  RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant("Azienda_1"));

  struct Expected {
    int rowid;
    std::array<double, 5> stock;
  };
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

  // One progress line per article found, the code as read.
  const auto& lines = f.form().events().lines();
  EXPECT_EQ(lines.size(), 6u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ripristino in corso articolo: o'neil - apos"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ripristino in corso articolo: è1 - "),
            lines.end());
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 1);
  EXPECT_TRUE(f.form().cmd.enabled);
  EXPECT_EQ(f.shell.pointer, window::Pointer::Hourglass);  // the caller restores it
  EXPECT_TRUE(f.shell.messages.empty());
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

  RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant("Azienda_1"));

  EXPECT_EQ(stock_of_row(f.new_sql(), 1), (std::array<double, 5>{5, 7, 0, 0, 0}));
  EXPECT_EQ(f.form().events().lines(),
            std::vector<std::string>{"ripristino in corso articolo: caffè - caffè in grani"});
}

TEST(StockRecompute, LeggoMovimentiGivesTheSameSumsAsTheRecomputation) {
  CarryFixture f;
  fill_archive(f.new_sql());
  auto db = f.connect(kNewYear);
  struct Case {
    const char* code;
    std::array<double, 5> sums;
  };
  const Case cases[] = {
      {"A", {3, -7, 1.5, 0, 0}}, {" a ", {3, -7, 1.5, 0, 0}}, {"O'NEIL", {0, 0, 0, 0, 3}},
      {"B", {0, 0, 0, 0, 0}},    {" X ", {4, 0, 0, 0, 0}},    {"è1", {104, 0, 0, 0, 0}},
      {"Z", {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    f.form().CodArtCorrente = c.code;
    f.form().QtaDepositi.fill(42);
    LEGGO_MOVIMENTI(f.form(), f.shell, *db);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(f.form().QtaDepositi[i], c.sums[i - 1]) << c.code << " deposit " << i;
    }
    EXPECT_EQ(f.form().QtaDepositi[6], 42);  // only 1..5 are touched
  }
  EXPECT_TRUE(f.form().RsMovimenti && f.form().RsMovimenti->is_open());
}

TEST(StockRecompute, AFailureHalfWayLeavesEveryStockFieldAsItWas) {
  CarryFixture f;
  fill_archive(f.new_sql());
  // The zeroing passes; writing O'NEIL's deposit 05 sum is refused, after
  // A, B and D were written.
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.giacenza5 <> 0 "
      "begin select raise(abort, 'refused by the archive'); end");
  const auto before = all_stock(f.new_sql());
  auto db = f.connect(kNewYear);

  EXPECT_THROW(RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant()),
               platform::Error);

  EXPECT_EQ(all_stock(f.new_sql()), before);
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 0);
  EXPECT_FALSE(db->in_transaction());
}

TEST(StockRecompute, InsideTheCallersTransactionAFailureUndoesOnlyItsOwnWork) {
  CarryFixture f;
  fill_archive(f.new_sql());
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.CodArt = 'è1' and "
      "new.Giacenza1 <> 0 begin select raise(abort, 'refused'); end");
  auto db = f.connect(kNewYear);
  db->begin_trans();
  db->execute("insert into MOV_MAG(CodArt, Dep, Qta) values (?, '03', 1)", {"B"});

  EXPECT_THROW(RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant()),
               platform::Error);
  ASSERT_TRUE(db->in_transaction());
  db->commit_trans();

  EXPECT_EQ(f.new_sql().integer("select count(*) from MOV_MAG where CodArt = 'B'"), 2);
  EXPECT_EQ(stock_of_row(f.new_sql(), 1), (std::array<double, 5>{9, 9, 9, 9, 9}));
}

TEST(StockRecompute, ANullCodeFailsAndChangesNothing) {
  CarryFixture f;
  fill_archive(f.new_sql());
  f.new_sql().exec(
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values (NULL, 'n', 3, 3, 3, 3, 3)");
  const auto before = all_stock(f.new_sql());
  auto db = f.connect(kNewYear);
  try {
    RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant());
    FAIL() << "a Null code must fail";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.number(), platform::err::kInvalidUseOfNull);
  }
  EXPECT_EQ(all_stock(f.new_sql()), before);
}

TEST(StockRecompute, AnEmptyArticleTableWarnsAndClosesTheWindow) {
  CarryFixture f;
  f.new_sql().exec("delete from ANAG_ART");
  const long long movements = f.new_sql().count("MOV_MAG");
  auto db = f.connect(kNewYear);

  RIPRISTINA_MAGAZZINO(f.form(), f.shell, *db, platform::db::Variant());

  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text, "Nessun Movimento trovato!");
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[0].buttons, window::Buttons::OK);
  EXPECT_EQ(f.shell.close_requests, 1);
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 0);
  EXPECT_FALSE(f.form().RsArticoli);  // released by the closing step
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), movements);
}

}  // namespace
}  // namespace riapri::warehouse
