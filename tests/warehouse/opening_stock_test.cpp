/*
 * Tests open_stock, which carries each article's closing-year quantities for deposits 01 and 02
 * into the new-year archive as one load movement per non-zero deposit, numbers the movements from
 * the CONTATORI counter, and then recomputes the new archive's stock, reporting through the same
 * recorder. fill_archives seeds both archives so that every new-year field starts stale, which
 * makes carried values easy to tell from leftovers. Each test calls open_stock and then checks the
 * result, the recorder's lines, failures and busy state, and the raw rows through SQL. The failing
 * cases also check that the new archive keeps no movement, no counter change and no stock change.
 */
#include "warehouse/opening_stock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/error.h"
#include "support/carry_fixture.h"

namespace riapri::warehouse {
namespace {

using test::CarryFixture;
using Outcome = OpeningStockOutcome;

constexpr int kCompany = 1;

// Closing year: A (5 in 01), B (-3 in 02), C (nothing), D (2 and 4, 8 in 03).
// New year: the same articles with stale stock, no movement, counter 0.
void fill_archives(CarryFixture& f) {
  // C has a Null first deposit and 6 in the third, and D has 8 in the third; neither third deposit
  // is carried. So only A/01, B/02, D/01 and D/02 give movements, which is 4.
  f.old_sql().exec(
      "delete from ANAG_ART;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, CodIva, "
      "CostoStandard, CostoMedio, CostoUltimo) values"
      " ('A', 'Alfa', 5, 0, 0, '22', 1.5, 2.5, 3.5),"
      " ('B', 'Beta', 0, -3, 0, '10', 1, 1, 1),"
      " ('C', 'Gamma', NULL, 0, 6, '4', 1, 1, 1),"
      " ('D', 'Delta', 2, 4, 8, '22', 1, 1, 1);");
  // Every field starts at 9, so any field still at 9 after a run was never rewritten. The counter
  // starts at 0, so the expected movement numbers run 0 to 3.
  f.new_sql().exec(
      "delete from ANAG_ART; delete from MOV_MAG; update CONTATORI set Progr_Mov_Mag = 0;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values ('A', 'Alfa', 9, 9, 9, 9, 9), ('B', 'Beta', 9, 9, 9, 9, 9),"
      " ('C', 'Gamma', 9, 9, 9, 9, 9), ('D', 'Delta', 9, 9, 9, 9, 9);");
}

// Joins the five stock fields of one code with '|'. SQLite renders REAL values as "5.0", which is
// why the expected strings end in ".0". The code is pasted into the SQL literal, so it must not
// contain a quote.
std::string stock(CarryFixture& f, const std::string& code) {
  return f.new_sql().text(
      "select Giacenza1 || '|' || giacenza2 || '|' || giacenza3 || '|' || giacenza4 || '|' || "
      "giacenza5 from ANAG_ART where CodArt = '" +
      code + "'");
}

TEST(OpeningStock, WritesOneMovementPerNonZeroDepositThenRecomputesTheStock) {
  CarryFixture f;
  fill_archives(f);

  test::StockRecorder seen;

  // The recomputation runs inside open_stock: its result is nested in result.stock, and its
  // progress lines go to the same recorder.
  const OpeningStockResult result = open_stock(f.context(), kCompany, seen);

  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.movements, 4);
  EXPECT_EQ(result.stock.outcome, StockOutcome::Done);
  EXPECT_EQ(result.stock.articles_written, 4);
  // The recorder receives a recomputation result only when the recomputation completes, and here
  // it completes exactly once.
  ASSERT_EQ(seen.recomputed.size(), 1u);
  EXPECT_EQ(seen.recomputed[0].articles_written, 4);
  EXPECT_TRUE(seen.failures.empty());

  test::ArchiveSql& sql = f.new_sql();
  EXPECT_EQ(sql.text("select group_concat(Progr_Mov_Mag || ':' || CodArt || ':' || Dep || ':' || "
                     "Qta, ' ') from (select * from MOV_MAG order by rowid)"),
            "0:A:01:5.0 1:B:02:-3.0 2:D:01:2.0 3:D:02:4.0");
  // The counter ends at its start value plus the number of movements written: 0 + 4.
  EXPECT_EQ(sql.integer("select Progr_Mov_Mag from CONTATORI"), 4);
  // Every field of one movement; a negative quantity is still a load.
  EXPECT_EQ(sql.text("select DataMov || '|' || oRAMov || '|' || Carico_Scarico || '|' || "
                     "DescrMov || '|' || TipoMov || '|' || CodCliFor || '|' || TipoCliFor || '|' "
                     "|| TipoDoc || '|' || DataDoc || '|' || NumDoc || '|' || CodIva from MOV_MAG "
                     "where CodArt = 'B'"),
            "2024-01-01|10:00:00|C|RIPORTO DA ESERCIZIO PRECEDENTE|RIAPERTURA|ZERBIX|F|"
            "RIAPERTURA|2024-01-01|0|10");
  // The three costs are copied from the closing-year article row into its movement.
  EXPECT_EQ(sql.text("select CostoStandard || '|' || CostoMedio || '|' || CostoUltimo from "
                     "MOV_MAG where CodArt = 'A'"),
            "1.5|2.5|3.5");

  // Deposits 03-05 are not carried: they hold the new archive's own sums.
  EXPECT_EQ(stock(f, "A"), "5.0|0.0|0.0|0.0|0.0");
  // B keeps its negative quantity in deposit 02.
  EXPECT_EQ(stock(f, "B"), "0.0|-3.0|0.0|0.0|0.0");
  // C had a Null and a 6 in the closing year, yet ends all zero because no movement was written
  // for it.
  EXPECT_EQ(stock(f, "C"), "0.0|0.0|0.0|0.0|0.0");
  EXPECT_EQ(stock(f, "D"), "2.0|4.0|0.0|0.0|0.0");
  // The run rewrites article rows but never adds or removes one.
  EXPECT_EQ(sql.count("ANAG_ART"), 4);

  EXPECT_EQ(seen.lines.front(), "STO CREANDO I MOVIMENTI DI MAGAZZINO NEL NUOVO DB");
  EXPECT_EQ(seen.lines.back(), "Riapertura Magazzino  completata!");
  EXPECT_EQ(seen.lines.size(), 6u);  // the recomputation's four between
  // On success the busy state has been ended.
  EXPECT_FALSE(seen.busy_now);
  EXPECT_EQ(f.old_sql().count("MOV_MAG"), 8);  // the closing year is only read

  // A second call is refused and writes nothing.
  test::StockRecorder again;
  // The refusal comes from the opening movements already in MOV_MAG. No failure is reported, no
  // recomputation runs, and the count stays at 4.
  EXPECT_EQ(open_stock(f.context(), kCompany, again).outcome, Outcome::AlreadyOpened);
  EXPECT_TRUE(again.failures.empty());
  EXPECT_TRUE(again.recomputed.empty());
  EXPECT_EQ(sql.count("MOV_MAG"), 4);
}

TEST(OpeningStock, AnOpeningMovementFromAnySourceIsRefused) {
  CarryFixture f;
  fill_archives(f);
  // The type is lower case and the article is unknown, yet the run is still refused, so the check
  // matches TipoMov without regard to case or article.
  f.new_sql().exec("insert into MOV_MAG(CodArt, TipoMov, Qta) values ('Z', 'riapertura', 1)");
  test::StockRecorder seen;
  EXPECT_EQ(open_stock(f.context(), kCompany, seen).outcome, Outcome::AlreadyOpened);
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 1);
  // The counter is untouched, so the refusal happens before any numbering.
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
}

// Reads the whole file as raw bytes, so the comparison catches any write at all, not just changed
// rows.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new-year archive no run set up, or whose counter holds no number, is
// left as it was: not one movement, not one byte.
TEST(OpeningStock, AnArchiveNoRunSetUpOrACounterWithoutANumberIsRefusedUntouched) {
  // The first three cases leave the new archive with no RIAPRI_RIPORTI row for the new year, which
  // yields NotSetUp and no failure. The last two make the counter unreadable; that yields Failed
  // with that error number, and the description must name the field.
  const struct {
    const char* name;
    const char* setup;  // on the new-year archive
    Outcome outcome;
    long error;  // of the failure reported, 0 for none
  } cases[] = {
      {"no mark", "delete from RIAPRI_RIPORTI", Outcome::NotSetUp, 0},
      {"the closing year's mark only", "update RIAPRI_RIPORTI set anno = 2023", Outcome::NotSetUp,
       0},
      {"no mark table", "drop table RIAPRI_RIPORTI", Outcome::NotSetUp, 0},
      {"Null counter", "update CONTATORI set Progr_Mov_Mag = NULL", Outcome::Failed,
       platform::err::kInvalidUseOfNull},
      {"text counter", "update CONTATORI set Progr_Mov_Mag = 'dieci'", Outcome::Failed,
       platform::err::kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps one case's setup out of the next.
    CarryFixture f;
    fill_archives(f);
    f.new_sql().exec(c.setup);
    // The snapshot is taken after the setup, so only open_stock's own writes would show.
    const std::string before = file_bytes(f.new_archive());
    test::StockRecorder seen;
    EXPECT_EQ(open_stock(f.context(), kCompany, seen).outcome, c.outcome);
    EXPECT_EQ(file_bytes(f.new_archive()), before);
    if (c.error == 0) {
      EXPECT_TRUE(seen.failures.empty());
    } else {
      ASSERT_EQ(seen.failures.size(), 1u);
      EXPECT_EQ(seen.failures[0].number, c.error);
      EXPECT_NE(seen.failures[0].description.find("Progr_Mov_Mag"), std::string::npos)
          << seen.failures[0].description;
    }
  }
}

TEST(OpeningStock, AnEmptyArticleTableWritesAndRecomputesNothing) {
  CarryFixture f;
  fill_archives(f);
  // Only the closing year is emptied; the new-year articles stay at 9, as the check on A shows.
  f.old_sql().exec("delete from ANAG_ART");
  test::StockRecorder seen;
  const OpeningStockResult result = open_stock(f.context(), kCompany, seen);
  EXPECT_EQ(result.outcome, Outcome::NoArticle);
  EXPECT_EQ(result.movements, 0);
  EXPECT_TRUE(seen.failures.empty());
  // With no article, the recomputation is never started.
  EXPECT_TRUE(seen.recomputed.empty());
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(stock(f, "A"), "9.0|9.0|9.0|9.0|9.0");
}

TEST(OpeningStock, AFailureInTheLoopKeepsNoMovement) {
  CarryFixture f;
  fill_archives(f);
  // D comes after A and B, so two movements are already inserted when the trigger aborts; the
  // checks below show that they and the counter were rolled back.
  f.new_sql().exec(
      "create trigger refuse before insert on MOV_MAG when new.CodArt = 'D' "
      "begin select raise(abort, 'refused'); end");
  test::StockRecorder seen;
  EXPECT_EQ(open_stock(f.context(), kCompany, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  // Failures during the carry are reported under this procedure name.
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONE_MOVIMENTI_MAGAZZINO");
  EXPECT_NE(seen.failures[0].description.find("refused"), std::string::npos);
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
  EXPECT_TRUE(seen.busy_now);  // not ended on failure
}

// Movements and stock are committed together: a failed recomputation keeps
// neither, so running again finds no opening movement and carries afresh.
TEST(OpeningStock, AFailedRecomputationKeepsNoMovementAndNoStockChange) {
  CarryFixture f;
  fill_archives(f);
  // The trigger lets the zeroing through (giacenza2 = 0) but refuses D's deposit-02 sum of 4. The
  // failure therefore comes inside the recomputation, after all movements were inserted.
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.CodArt = 'D' and "
      "new.giacenza2 <> 0 begin select raise(abort, 'refused'); end");
  test::StockRecorder seen;
  EXPECT_EQ(open_stock(f.context(), kCompany, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONE_MOVIMENTI_MAGAZZINO");
  // The recomputation's failure is reported under the carry's procedure, not its own.
  EXPECT_TRUE(seen.recomputed.empty());
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
  for (const char* code : {"A", "B", "C", "D"}) {
    EXPECT_EQ(stock(f, code), "9.0|9.0|9.0|9.0|9.0") << code;
  }
}

TEST(OpeningStock, AMissingNewYearArchiveIsReportedAndNothingIsWritten) {
  CarryFixture f;
  fill_archives(f);
  std::filesystem::remove(f.new_archive());
  test::StockRecorder seen;
  EXPECT_EQ(open_stock(f.context(), kCompany, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONE_MOVIMENTI_MAGAZZINO");
  // open_stock does not create a missing new-year archive.
  EXPECT_FALSE(std::filesystem::exists(f.new_archive()));
}

}  // namespace
}  // namespace riapri::warehouse
