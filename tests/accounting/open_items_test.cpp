/*
 * Tests carry_open_items, which copies the closing year's open items (Stato_Partita Null) into the
 * new-year archive as movements numbered from its counter. fill_archives sets up four closing-year
 * rows, one of them closed, and an empty new year at counter 100. carried lists what arrived. The
 * tests cover a full carry, and the refusal of a second carry unless asked again. They also cover
 * archives not set up or with a counter that holds no number, failing control totals, and items
 * refused or failed one by one.
 */
#include "accounting/open_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "support/carry_fixture.h"

namespace riapri::accounting {
namespace {

using test::CarryFixture;
using Outcome = OpenItemsOutcome;

constexpr int kCompany = 1;

// Closing year: three open items and a closed one. New year: no movement,
// counter 100.
void fill_archives(CarryFixture& f, const char* totals = "100, 50, 0") {
  // The three totals are split at the commas and pasted into the SQL as given. "100, 50, 0" gives
  // items 7, 8 and 10 the totals 100, 50 and 0; item 9 is the closed one.
  std::string t(totals);
  const auto first = t.substr(0, t.find(','));
  t = t.substr(t.find(',') + 1);
  const auto second = t.substr(0, t.find(','));
  const auto third = t.substr(t.find(',') + 1);
  f.old_sql().exec(
      "delete from MOV_CONT;"
      "insert into MOV_CONT(progr_mov_cont, Data_Mov_Cont, TipoCliFor, CodCliFor, Tipo_Documento, "
      "Numero_Documento, Descrizione_Operazione, Totale_Mov_Cont, Giorni_Scadenza, Tipo_Mov, "
      "Stato_Partita, Cod_Cantiere) values"
      " (7, '2023-11-30', 'C', '00012', 'FT', 7, 'uno', " +
      first +
      ", NULL, 'ft', NULL, 5),"
      " (8, '2022-06-15', 'F', '0099', 'NC', 8, 'due', " +
      second +
      ", 30, 'nc', NULL, 5),"
      " (9, '2023-05-05', 'C', '0005', 'FT', 1, 'chiuso', 10, 0, 'ft', 'C', 5),"
      " (10, '2023-01-10', 'C', '0001', 'FT', 9, 'tre', " +
      third + ", 60, 'ft', NULL, 5);");
  // Counter 100 makes the carried items 101, 102 and 103.
  f.new_sql().exec("delete from MOV_CONT; update CONTATORI set Progr_mov_cont = 100");
}

// Lists the new year's rows as number:identifier, in number order, separated by blanks.
std::string carried(CarryFixture& f) {
  return f.new_sql().text(
      "select group_concat(progr_mov_cont || ':' || ID_MOV_CONT, ' ') from "
      "(select * from MOV_CONT order by progr_mov_cont)");
}

TEST(OpenItems, CarriesEveryOpenItemWithTheNextNumbers) {
  CarryFixture f;
  fill_archives(f);

  test::MovementRecorder seen;

  // false means not asked again; the second-carry test shows what true changes.
  const OpenItemsResult result = carry_open_items(f.context(), kCompany, false, seen);

  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.carried, 3);
  EXPECT_EQ(result.not_carried, 0);
  // 100 + 50 + 0 = 150: item 10's zero total adds nothing.
  EXPECT_DOUBLE_EQ(result.carried_total, 150);
  EXPECT_TRUE(seen.failures.empty());
  EXPECT_TRUE(seen.refused.empty());

  // Closed item 9 is skipped; items 7, 8 and 10 become 101, 102 and 103.
  EXPECT_EQ(carried(f), "101:2023*C*00012*FT*7 102:2022*F*0099*NC*8 103:2023*C*0001*FT*9");
  test::ArchiveSql& sql = f.new_sql();
  EXPECT_EQ(sql.integer("select Progr_mov_cont from CONTATORI"), 103);
  EXPECT_EQ(sql.integer("select count(*) from MOV_CONT where Cod_Cantiere = 0 and "
                        "Cod_SubCantiere = 0 and Stato_PArtita is null"),
            3);
  // The closing-year date is kept; a Null term becomes 0.
  EXPECT_EQ(sql.text("select Data_Mov_Cont from MOV_CONT where progr_mov_cont = 102"),
            "2022-06-15");
  // Item 7's Null term becomes 0, and its description and type are upper-cased as the writer does.
  EXPECT_EQ(sql.text("select Giorni_Scadenza || '|' || Totale_Mov_Cont || '|' || "
                     "DESCRIZIONE_OPERAZIONE || '|' || Tipo_Mov from MOV_CONT where "
                     "progr_mov_cont = 101"),
            "0|100.0|UNO|FT");
  // Item 10's total of 0 is written as Null.
  EXPECT_EQ(sql.text("select coalesce(Totale_Mov_Cont, 'n') from MOV_CONT where "
                     "progr_mov_cont = 103"),
            "n");

  EXPECT_EQ(seen.lines, (std::vector<std::string>{"STO CREANDO I MOVIMENTI CONTABILI...",
                                                  "RIPRISTINO MOVIMENTO CONTABILI COMPLETATI..."}));
  // One tick for each written item.
  EXPECT_EQ(seen.ticks, 3);
  EXPECT_EQ(f.old_sql().count("MOV_CONT"), 4);  // the closing year is only read

  // Each movement is recorded with the item it came from and both prints.
  EXPECT_EQ(sql.text("select group_concat(numero || ':' || origine, ' ') from (select * from "
                     "RIAPRI_RIPORTI_RIGHE order by numero)"),
            "101:7 102:8 103:10");
  // impronta holds the written text (UNO) and impronta_origine the closing-year one (uno).
  EXPECT_EQ(sql.integer("select count(*) from RIAPRI_RIPORTI_RIGHE where impronta like "
                        "'%''UNO''%' and impronta_origine like '%''uno''%'"),
            1);
}

// Reads the whole file as bytes, so a refused run can be checked for not changing a single one.
std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OpenItems, ASecondCarryIsRefusedUnlessAskedAgain) {
  CarryFixture f;
  fill_archives(f);
  // A mark the closing year holds for its own year was copied along: it
  // says nothing about the new-year archive.
  f.new_sql().exec(
      "create table if not exists RIAPRI_RIPORTI(operazione TEXT COLLATE NOCASE, anno INTEGER, "
      "quando DATETIME, quanti INTEGER, totale REAL);"
      "insert into RIAPRI_RIPORTI values ('MOVIMENTI_CONTABILI', 2023, '2023-01-02 09:00:00', 4, "
      "9.5)");
  test::MovementRecorder seen;
  ASSERT_EQ(carry_open_items(f.context(), kCompany, false, seen).outcome, Outcome::Done);
  test::ArchiveSql& sql = f.new_sql();
  EXPECT_EQ(sql.count("MOV_CONT"), 3);
  // Three items written, with their total (the Null one counts as 0).
  EXPECT_EQ(sql.text("select quando || '|' || quanti || '|' || totale from RIAPRI_RIPORTI where "
                     "operazione = 'MOVIMENTI_CONTABILI' and anno = 2024"),
            "2024-03-15 10:00:00|3|150.0");

  const std::string before = file_bytes(f.new_archive());
  const OpenItemsResult refused = carry_open_items(f.context(), kCompany, false, seen);
  EXPECT_EQ(refused.outcome, Outcome::Refused);
  // earlier describes the recorded carry: its time as day/month/year, 3 items and their total of
  // 150.
  EXPECT_EQ(refused.earlier.when, "15/03/2024 10:00:00");
  EXPECT_EQ(refused.earlier.items, 3);
  EXPECT_DOUBLE_EQ(refused.earlier.total, 150);
  EXPECT_EQ(refused.carried, 0);
  EXPECT_TRUE(seen.failures.empty());
  EXPECT_EQ(file_bytes(f.new_archive()), before);

  // Asked again, it carries once more and records that too.
  const OpenItemsResult again = carry_open_items(f.context(), kCompany, true, seen);
  EXPECT_EQ(again.outcome, Outcome::Done);
  EXPECT_EQ(again.carried, 3);
  EXPECT_EQ(sql.count("MOV_CONT"), 6);
  EXPECT_EQ(sql.integer("select Progr_mov_cont from CONTATORI"), 106);
  EXPECT_EQ(sql.integer("select count(*) from RIAPRI_RIPORTI where operazione = "
                        "'MOVIMENTI_CONTABILI' and anno = 2024"),
            2);
}

// A new-year archive no run set up, or whose counter holds no number, is
// left as it was: not one movement, not one byte.
TEST(OpenItems, AnArchiveNoRunSetUpOrACounterWithoutANumberIsRefusedUntouched) {
  // The first two cases leave no 2024 mark: NotSetUp, with no failure. The last two keep the mark
  // but give the counter no number: Failed, with one failure naming Progr_mov_cont. Asking again
  // changes none of these outcomes.
  const struct {
    const char* name;
    const char* setup;  // on the new-year archive
    Outcome outcome;
    long error;  // of the failure reported, 0 for none
  } cases[] = {
      {"no mark", "delete from RIAPRI_RIPORTI", Outcome::NotSetUp, 0},
      {"the closing year's mark only", "update RIAPRI_RIPORTI set anno = 2023", Outcome::NotSetUp,
       0},
      {"Null counter", "update CONTATORI set Progr_mov_cont = NULL", Outcome::Failed,
       platform::err::kInvalidUseOfNull},
      {"text counter", "update CONTATORI set Progr_mov_cont = 'cento'", Outcome::Failed,
       platform::err::kTypeMismatch},
  };
  for (const auto& c : cases) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (again ? ", again" : ""));
      CarryFixture f;
      fill_archives(f);
      f.new_sql().exec(c.setup);
      const std::string before = file_bytes(f.new_archive());
      test::MovementRecorder seen;
      EXPECT_EQ(carry_open_items(f.context(), kCompany, again, seen).outcome, c.outcome);
      EXPECT_EQ(file_bytes(f.new_archive()), before);
      if (c.error == 0) {
        EXPECT_TRUE(seen.failures.empty());
      } else {
        ASSERT_EQ(seen.failures.size(), 1u);
        EXPECT_EQ(seen.failures[0].number, c.error);
        EXPECT_NE(seen.failures[0].description.find("Progr_mov_cont"), std::string::npos)
            << seen.failures[0].description;
      }
    }
  }
}

TEST(OpenItems, WithoutOpenItemsTheControlTotalFailsAndNothingIsWritten) {
  CarryFixture f;
  fill_archives(f);
  // Closing every item leaves nothing to carry. The control total then fails with
  // kInvalidUseOfNull before the completion line.
  f.old_sql().exec("update MOV_CONT set Stato_Partita = 'C'");

  test::MovementRecorder seen;
  EXPECT_EQ(carry_open_items(f.context(), kCompany, false, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONI_MOVIMENTI_CONTABILI");
  EXPECT_EQ(seen.failures[0].number, platform::err::kInvalidUseOfNull);
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
  EXPECT_EQ(seen.lines, std::vector<std::string>{"STO CREANDO I MOVIMENTI CONTABILI..."});
}

TEST(OpenItems, RefusedAndFailedItemsLeaveNothingAndTheWalkGoesOn) {
  CarryFixture f;
  // Item 7 gets a blank document type and is refused. Item 8 gets a Null number and fails. Only
  // item 10, with total 25, is carried.
  fill_archives(f, "100, 50, 25");
  f.old_sql().exec(
      "update MOV_CONT set Tipo_Documento = '   ' where progr_mov_cont = 7;"
      "update MOV_CONT set Numero_Documento = NULL where progr_mov_cont = 8;");

  test::MovementRecorder seen;
  const OpenItemsResult result = carry_open_items(f.context(), kCompany, false, seen);
  EXPECT_EQ(result.outcome, Outcome::Done);
  EXPECT_EQ(result.carried, 1);
  EXPECT_EQ(result.not_carried, 2);
  EXPECT_DOUBLE_EQ(result.carried_total, 25);
  EXPECT_EQ(seen.refused, std::vector<std::string>{"MOV_CONT"});
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "GENERO_MOVIMENTO_CONTABILE");
  EXPECT_EQ(seen.failures[0].number, platform::err::kInvalidUseOfNull);
  // The failed item used no counter value: the next item takes 101.
  EXPECT_EQ(carried(f), "101:2023*C*0001*FT*9");
  // The one movement is recorded with its own item, not with one passed over.
  EXPECT_EQ(f.new_sql().text("select group_concat(numero || ':' || origine || ':' || "
                             "(impronta_origine like '%''tre''%'), ' ') from RIAPRI_RIPORTI_RIGHE"),
            "101:10:1");
  // The counter moved by one only, for the single written movement.
  EXPECT_EQ(f.new_sql().integer("select Progr_mov_cont from CONTATORI"), 101);
}

TEST(OpenItems, AFailureAfterTheItemsLeavesTheNewArchiveAsItWas) {
  CarryFixture f;
  fill_archives(f, "0, 0, 0");
  // Items with a zero total are written without one, so the new year's
  // control total is Null once all three are written, and fails.

  test::MovementRecorder seen;
  // All three rows are written and then undone by the control total's failure, so no row remains
  // and the counter is still 100.
  EXPECT_EQ(carry_open_items(f.context(), kCompany, false, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONI_MOVIMENTI_CONTABILI");
  EXPECT_EQ(seen.failures[0].number, platform::err::kInvalidUseOfNull);
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
  EXPECT_EQ(f.new_sql().integer("select Progr_mov_cont from CONTATORI"), 100);

  // With totals, running again carries each item once.
  f.old_sql().exec("update MOV_CONT set Totale_Mov_Cont = 10");
  test::MovementRecorder again;
  // The failed run left no mark, so this run is not refused and numbers from 101 again.
  EXPECT_EQ(carry_open_items(f.context(), kCompany, false, again).outcome, Outcome::Done);
  EXPECT_EQ(carried(f), "101:2023*C*00012*FT*7 102:2022*F*0099*NC*8 103:2023*C*0001*FT*9");
  EXPECT_EQ(f.new_sql().integer("select Progr_mov_cont from CONTATORI"), 103);
}

TEST(OpenItems, AMissingArchiveIsReported) {
  CarryFixture f;
  fill_archives(f);
  // Removing the new-year archive file makes the carry fail with one failure under
  // CREAZIONI_MOVIMENTI_CONTABILI.
  std::filesystem::remove(f.new_archive());
  test::MovementRecorder seen;
  EXPECT_EQ(carry_open_items(f.context(), kCompany, false, seen).outcome, Outcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "CREAZIONI_MOVIMENTI_CONTABILI");
}

}  // namespace
}  // namespace riapri::accounting
