#include "warehouse/opening_stock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/carry_fixture.h"

namespace riapri::warehouse {
namespace {

using platform::db::Variant;
using test::CarryFixture;

const Variant kCompany("Azienda_1");

// Closing year: A (5 in 01), B (-3 in 02), C (nothing), D (2 and 4, 8 in 03).
// New year: the same articles with stale stock, no movement, counter 0.
void fill_archives(CarryFixture& f) {
  f.old_sql().exec(
      "delete from ANAG_ART;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, CodIva, "
      "CostoStandard, CostoMedio, CostoUltimo) values"
      " ('A', 'Alfa', 5, 0, 0, '22', 1.5, 2.5, 3.5),"
      " ('B', 'Beta', 0, -3, 0, '10', 1, 1, 1),"
      " ('C', 'Gamma', NULL, 0, 6, '4', 1, 1, 1),"
      " ('D', 'Delta', 2, 4, 8, '22', 1, 1, 1);");
  f.new_sql().exec(
      "delete from ANAG_ART; delete from MOV_MAG; update CONTATORI set Progr_Mov_Mag = 0;"
      "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2, giacenza3, giacenza4, "
      "giacenza5) values ('A', 'Alfa', 9, 9, 9, 9, 9), ('B', 'Beta', 9, 9, 9, 9, 9),"
      " ('C', 'Gamma', 9, 9, 9, 9, 9), ('D', 'Delta', 9, 9, 9, 9, 9);");
}

std::string stock(CarryFixture& f, const std::string& code) {
  return f.new_sql().text(
      "select Giacenza1 || '|' || giacenza2 || '|' || giacenza3 || '|' || giacenza4 || '|' || "
      "giacenza5 from ANAG_ART where CodArt = '" +
      code + "'");
}

TEST(OpeningStock, WritesOneMovementPerNonZeroDepositThenRecomputesTheStock) {
  CarryFixture f;
  fill_archives(f);

  EXPECT_TRUE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  EXPECT_TRUE(f.shell.messages.empty());

  test::ArchiveSql& sql = f.new_sql();
  EXPECT_EQ(sql.text("select group_concat(Progr_Mov_Mag || ':' || CodArt || ':' || Dep || ':' || "
                     "Qta, ' ') from (select * from MOV_MAG order by rowid)"),
            "0:A:01:5.0 1:B:02:-3.0 2:D:01:2.0 3:D:02:4.0");
  EXPECT_EQ(sql.integer("select Progr_Mov_Mag from CONTATORI"), 4);
  // Every field of one movement; a negative quantity is still a load.
  EXPECT_EQ(sql.text("select DataMov || '|' || oRAMov || '|' || Carico_Scarico || '|' || "
                     "DescrMov || '|' || TipoMov || '|' || CodCliFor || '|' || TipoCliFor || '|' "
                     "|| TipoDoc || '|' || DataDoc || '|' || NumDoc || '|' || CodIva from MOV_MAG "
                     "where CodArt = 'B'"),
            "2024-01-01|10:00:00|C|RIPORTO DA ESERCIZIO PRECEDENTE|RIAPERTURA|ZERBIX|F|"
            "RIAPERTURA|2024-01-01|0|10");
  EXPECT_EQ(sql.text("select CostoStandard || '|' || CostoMedio || '|' || CostoUltimo from "
                     "MOV_MAG where CodArt = 'A'"),
            "1.5|2.5|3.5");

  // Deposits 03-05 are not carried: they hold the new archive's own sums.
  EXPECT_EQ(stock(f, "A"), "5.0|0.0|0.0|0.0|0.0");
  EXPECT_EQ(stock(f, "B"), "0.0|-3.0|0.0|0.0|0.0");
  EXPECT_EQ(stock(f, "C"), "0.0|0.0|0.0|0.0|0.0");
  EXPECT_EQ(stock(f, "D"), "2.0|4.0|0.0|0.0|0.0");
  EXPECT_EQ(sql.count("ANAG_ART"), 4);

  const window::Form& form = f.form();
  EXPECT_EQ(form.chkCreazioneMagazzino.value, 1);
  EXPECT_EQ(form.chkRipristinoMagazzino.value, 1);
  EXPECT_TRUE(form.cmd.enabled);
  EXPECT_EQ(form.progress(), "Riapertura Magazzino  completata!");
  EXPECT_EQ(form.events().lines().front(), "sto creando i movimenti di magazzino nel nuovo db");
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);
  ASSERT_TRUE(form.ConnessioneVecchioAnno);
  EXPECT_TRUE(form.ConnessioneVecchioAnno->is_open());
  EXPECT_EQ(f.old_sql().count("MOV_MAG"), 8);  // the closing year is only read

  // A second call is refused and ends the program.
  try {
    CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany);
    FAIL() << "the second call must end the program";
  } catch (const window::ProgramEnd& end) {
    EXPECT_EQ(end.status, 2);
  }
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text, "Ripertura Magazzino Già esistente, impossibile continuare!");
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[0].title, "Zerbix");
  EXPECT_EQ(sql.count("MOV_MAG"), 4);
}

TEST(OpeningStock, AnOpeningMovementFromAnySourceIsRefused) {
  CarryFixture f;
  fill_archives(f);
  f.new_sql().exec("insert into MOV_MAG(CodArt, TipoMov, Qta) values ('Z', 'riapertura', 1)");
  EXPECT_THROW(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany), window::ProgramEnd);
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 1);
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
}

TEST(OpeningStock, ANullCounterNumbersNothingAndStaysNull) {
  CarryFixture f;
  fill_archives(f);
  f.new_sql().exec("update CONTATORI set Progr_Mov_Mag = NULL");
  EXPECT_TRUE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  EXPECT_EQ(f.new_sql().integer("select count(*) from MOV_MAG where Progr_Mov_Mag is null"), 4);
  EXPECT_EQ(f.new_sql().integer("select count(*) from CONTATORI where Progr_Mov_Mag is null"), 1);
}

TEST(OpeningStock, AnEmptyArticleTableWritesAndRecomputesNothing) {
  CarryFixture f;
  fill_archives(f);
  f.old_sql().exec("delete from ANAG_ART");
  EXPECT_TRUE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text, "Nessun Articolo trovato");
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[0].title, "Zerbix");
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(stock(f, "A"), "9.0|9.0|9.0|9.0|9.0");
  EXPECT_EQ(f.form().chkCreazioneMagazzino.value, 0);
}

TEST(OpeningStock, AFailureInTheLoopKeepsNoMovement) {
  CarryFixture f;
  fill_archives(f);
  f.new_sql().exec(
      "create trigger refuse before insert on MOV_MAG when new.CodArt = 'D' "
      "begin select raise(abort, 'refused'); end");
  EXPECT_FALSE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_EQ(f.shell.messages[0].text.rfind("Error ", 0), 0u);
  EXPECT_NE(f.shell.messages[0].text.find(
                ") in procedure CREAZIONE_MOVIMENTI_MAGAZZINO of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[0].title, "");
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::None);
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
  EXPECT_EQ(f.form().chkCreazioneMagazzino.value, 0);
  EXPECT_EQ(f.shell.pointer, window::Pointer::Hourglass);  // not restored on failure
}

// Movements and stock are committed together: a failed recomputation keeps
// neither, so running again finds no opening movement and carries afresh.
TEST(OpeningStock, AFailedRecomputationKeepsNoMovementAndNoStockChange) {
  CarryFixture f;
  fill_archives(f);
  f.new_sql().exec(
      "create trigger refuse before update on ANAG_ART when new.CodArt = 'D' and "
      "new.giacenza2 <> 0 begin select raise(abort, 'refused'); end");
  EXPECT_FALSE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  EXPECT_EQ(f.new_sql().count("MOV_MAG"), 0);
  EXPECT_EQ(f.new_sql().integer("select Progr_Mov_Mag from CONTATORI"), 0);
  for (const char* code : {"A", "B", "C", "D"}) {
    EXPECT_EQ(stock(f, code), "9.0|9.0|9.0|9.0|9.0") << code;
  }
  EXPECT_EQ(f.form().chkCreazioneMagazzino.value, 0);
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 0);
}

TEST(OpeningStock, AMissingNewYearArchiveIsReportedAndNothingIsWritten) {
  CarryFixture f;
  fill_archives(f);
  std::filesystem::remove(f.new_archive());
  EXPECT_FALSE(CREAZIONE_MOVIMENTI_MAGAZZINO(f.form(), f.shell, kCompany));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find("CREAZIONE_MOVIMENTI_MAGAZZINO"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f.new_archive()));
}

}  // namespace
}  // namespace riapri::warehouse
