/*
 * Tests the window adapters run_stock_recompute, run_opening_stock and run_open_items. Each runs a
 * warehouse or accounting step on the fixture's form and a ScriptedShell, then turns the outcome
 * into ticked checkboxes, progress and event lines, message boxes, pointer changes, close requests
 * or a ProgramEnd. ScriptedShell records every box with its text, buttons, icon and title, so
 * expect_failure_box and expect_warning_box pin the two box styles. Event lines appear in lower
 * case, while progress keeps the case it was written in. Each test builds its own fixture, so a
 * step ticked in one test is never seen by another.
 */
#include "window/carry_over_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "support/carry_fixture.h"

namespace riapri::window {
namespace {

using test::CarryFixture;

constexpr int kCompany = 1;
constexpr int kNewYear = 2024;

// What a failure box looks like: OK, no icon, the default title.
void expect_failure_box(const ScriptedShell::Message& m, const std::string& text) {
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.buttons, Buttons::OK);
  EXPECT_EQ(m.icon, Icon::None);
  EXPECT_EQ(m.title, "");
}

// A warning box carries OK, the exclamation icon and the program's title.
void expect_warning_box(const ScriptedShell::Message& m, const std::string& text) {
  EXPECT_EQ(m.text, text);
  EXPECT_EQ(m.buttons, Buttons::OK);
  EXPECT_EQ(m.icon, Icon::Exclamation);
  EXPECT_EQ(m.title, "Zerbix");
}

// Two articles with stale stock, their movements and a counter at 0, in
// both archives.
void fill_warehouse(CarryFixture& f) {
  // Both archives get the same two articles. Only the closing year gets movements, which are A 5
  // in 01 and B 2 in 02.
  for (test::ArchiveSql* sql : {&f.old_sql(), &f.new_sql()}) {
    sql->exec(
        "delete from ANAG_ART; delete from MOV_MAG; update CONTATORI set Progr_Mov_Mag = 0;"
        "insert into ANAG_ART(CodArt, DescrArt, Giacenza1, giacenza2) values"
        " ('A', 'Alfa', 5, 0), ('B', 'Beta', 0, 2);");
  }
  f.old_sql().exec("insert into MOV_MAG(CodArt, Dep, Qta) values ('A', '01', 5), ('B', '02', 2)");
}

TEST(CarryOverAdapter, StockRecomputationTicksItsStepOrClosesTheWindow) {
  CarryFixture f;
  fill_warehouse(f);
  // The new archive gets one movement, for A; B has none but is still handled, as its event line
  // shows.
  f.new_sql().exec("insert into MOV_MAG(CodArt, Dep, Qta) values ('A', '01', 3)");

  EXPECT_EQ(run_stock_recompute(f.form(), f.shell, kCompany, kNewYear).outcome,
            warehouse::StockOutcome::Done);
  // On success the step's checkbox is ticked, the command is enabled again and the pointer is
  // restored.
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 1);
  EXPECT_TRUE(f.form().cmd.enabled);
  EXPECT_EQ(f.form().events().lines(),
            (std::vector<std::string>{"ripristino in corso articolo: a - alfa",
                                      "ripristino in corso articolo: b - beta"}));
  EXPECT_EQ(f.shell.pointer, Pointer::Default);
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_EQ(f.shell.close_requests, 0);

  // No article: the warning, then the window closes.
  CarryFixture empty;
  // This fixture is not filled; only its articles are removed.
  empty.new_sql().exec("delete from ANAG_ART");
  EXPECT_EQ(run_stock_recompute(empty.form(), empty.shell, kCompany, kNewYear).outcome,
            warehouse::StockOutcome::NoArticle);
  ASSERT_EQ(empty.shell.messages.size(), 1u);
  expect_warning_box(empty.shell.messages[0], "Nessun Movimento trovato!");
  EXPECT_EQ(empty.shell.close_requests, 1);
  EXPECT_EQ(empty.shell.pointer, Pointer::Default);
  // NoArticle warns, asks once for the window to close and leaves the step unticked.
  EXPECT_EQ(empty.form().chkRipristinoMagazzino.value, 0);
}

TEST(CarryOverAdapter, StockRecomputationFailureIsItsProceduresBox) {
  CarryFixture f;
  // A Null code makes the recomputation fail with error 94.
  f.new_sql().exec("insert into ANAG_ART(CodArt) values (NULL)");
  EXPECT_EQ(run_stock_recompute(f.form(), f.shell, kCompany, kNewYear).outcome,
            warehouse::StockOutcome::Failed);
  ASSERT_EQ(f.shell.messages.size(), 1u);
  // The failure box gives the error number, its description, the procedure and the form.
  expect_failure_box(f.shell.messages[0],
                     "Error 94 (Invalid use of Null) in procedure RIPRISTINA_MAGAZZINO of Form "
                     "frmRiapri");
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 0);
  EXPECT_EQ(f.shell.pointer, Pointer::Default);
}

TEST(CarryOverAdapter, OpeningStockTicksBothStepsThenRefusesASecondRunAndEnds) {
  CarryFixture f;
  fill_warehouse(f);

  // One run ticks both the creation step and the recomputation step.
  EXPECT_EQ(run_opening_stock(f.form(), f.shell, kCompany).outcome,
            warehouse::OpeningStockOutcome::Done);
  const Form& form = f.form();
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_EQ(form.chkCreazioneMagazzino.value, 1);
  EXPECT_EQ(form.chkRipristinoMagazzino.value, 1);
  EXPECT_TRUE(form.cmd.enabled);
  // Progress holds the last line as written, including the double space.
  EXPECT_EQ(form.progress(), "Riapertura Magazzino  completata!");
  EXPECT_EQ(form.events().lines().front(), "sto creando i movimenti di magazzino nel nuovo db");
  EXPECT_EQ(f.shell.pointer, Pointer::Default);

  // The second run is AlreadyOpened. The adapter shows the warning, restores the pointer and then
  // throws ProgramEnd with status 2.
  try {
    run_opening_stock(f.form(), f.shell, kCompany);
    FAIL() << "the second run must end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 2);
  }
  ASSERT_EQ(f.shell.messages.size(), 1u);
  expect_warning_box(f.shell.messages[0],
                     "Ripertura Magazzino Già esistente, impossibile continuare!");
  EXPECT_EQ(f.shell.pointer, Pointer::Default);
}

TEST(CarryOverAdapter, OpeningStockWithoutArticlesWarnsOrFails) {
  CarryFixture none;
  fill_warehouse(none);
  // With no closing-year article, the result is NoArticle with its own warning, and the creation
  // step stays unticked.
  none.old_sql().exec("delete from ANAG_ART");
  EXPECT_EQ(run_opening_stock(none.form(), none.shell, kCompany).outcome,
            warehouse::OpeningStockOutcome::NoArticle);
  ASSERT_EQ(none.shell.messages.size(), 1u);
  expect_warning_box(none.shell.messages[0], "Nessun Articolo trovato");
  EXPECT_EQ(none.form().chkCreazioneMagazzino.value, 0);

  CarryFixture failing;
  fill_warehouse(failing);
  // Every MOV_MAG insert is aborted, so the carry fails on its first movement.
  failing.new_sql().exec(
      "create trigger refuse before insert on MOV_MAG begin select raise(abort, 'refused'); end");
  EXPECT_EQ(run_opening_stock(failing.form(), failing.shell, kCompany).outcome,
            warehouse::OpeningStockOutcome::Failed);
  ASSERT_EQ(failing.shell.messages.size(), 1u);
  const std::string& text = failing.shell.messages[0].text;
  // Only the start and end of the text are checked; the number and description come from the
  // archive's refusal.
  EXPECT_EQ(text.rfind("Error ", 0), 0u) << text;
  EXPECT_NE(text.find(") in procedure CREAZIONE_MOVIMENTI_MAGAZZINO of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(failing.shell.messages[0].icon, Icon::None);
  EXPECT_EQ(failing.form().chkCreazioneMagazzino.value, 0);
  EXPECT_EQ(failing.shell.pointer, Pointer::Hourglass);  // not restored on failure
}

// The recomputation inside the opening stock shows when it ends: its
// warning comes before the opening stock's last line.
TEST(CarryOverAdapter, OpeningStockShowsItsRecomputationWhenItEnds) {
  CarryFixture f;
  fill_warehouse(f);
  // The new archive has no article, so the carried movements are inserted but the recomputation
  // finds nothing: the result is Done with a NoArticle stock result.
  f.new_sql().exec("delete from ANAG_ART");
  // 99 means the last progress line has not been seen yet; on_changed records how many boxes had
  // been shown when it first appears.
  std::size_t boxes_at_last_line = 99;
  f.form().on_changed = [&] {
    if (f.form().progress() == "Riapertura Magazzino  completata!" && boxes_at_last_line == 99) {
      boxes_at_last_line = f.shell.messages.size();
    }
  };

  const auto result = run_opening_stock(f.form(), f.shell, kCompany);

  EXPECT_EQ(result.outcome, warehouse::OpeningStockOutcome::Done);
  EXPECT_EQ(result.stock.outcome, warehouse::StockOutcome::NoArticle);
  ASSERT_EQ(f.shell.messages.size(), 1u);
  expect_warning_box(f.shell.messages[0], "Nessun Movimento trovato!");
  // The warning was already shown when the last line appeared.
  EXPECT_EQ(boxes_at_last_line, 1u);
  EXPECT_EQ(f.shell.close_requests, 1);
  EXPECT_EQ(f.form().chkCreazioneMagazzino.value, 1);
  EXPECT_EQ(f.form().chkRipristinoMagazzino.value, 0);
}

// Closing year: three open items; the first lacks its document type, the
// second its document number.
void fill_open_items(CarryFixture& f) {
  // Items 7, 8 and 10 are all open (Null state). Only item 10 has both a document type and a
  // number.
  f.old_sql().exec(
      "delete from MOV_CONT;"
      "insert into MOV_CONT(progr_mov_cont, Data_Mov_Cont, TipoCliFor, CodCliFor, Tipo_Documento, "
      "Numero_Documento, Totale_Mov_Cont, Stato_Partita) values"
      " (7, '2023-11-30', 'C', '00012', ' ', 7, 100, NULL),"
      " (8, '2022-06-15', 'F', '0099', 'NC', NULL, 50, NULL),"
      " (10, '2023-01-10', 'C', '0001', 'FT', 9, 25, NULL);");
  // The new-year accounting counter starts at 100.
  f.new_sql().exec("delete from MOV_CONT; update CONTATORI set Progr_mov_cont = 100");
}

TEST(CarryOverAdapter, OpenItemsShowEachRefusedItemThenTickTheStep) {
  CarryFixture f;
  fill_open_items(f);

  const auto result = run_open_items(f.form(), f.shell, kCompany, false);

  EXPECT_EQ(result.outcome, accounting::OpenItemsOutcome::Done);
  // Two items are refused, each with its own box: a critical box for missing parameters and a
  // failure box for a Null. The step still ends Done and is ticked.
  ASSERT_EQ(f.shell.messages.size(), 2u);
  EXPECT_EQ(f.shell.messages[0].text,
            "Attenzione!!!Non è stato possibile registrare questo movimento contabile per "
            "problemi interni al programma, si prega di contattare il Gestore!\r\n\r\n"
            "DETTAGLIO ERRORE: Non si è potuto creare l'ID del Movimento Contabile (Nome "
            "File:MOV_CONT), per mancanza parametri.");
  EXPECT_EQ(f.shell.messages[0].icon, Icon::Critical);
  EXPECT_EQ(f.shell.messages[0].buttons, Buttons::OK);
  EXPECT_EQ(f.shell.messages[0].title, "CONTATTARE IL GESTORE - ");
  expect_failure_box(f.shell.messages[1],
                     "Error 94 (Invalid use of Null) in procedure GENERO_MOVIMENTO_CONTABILE of "
                     "Form frmRiapri");
  // The failure's box is an event line too.
  EXPECT_EQ(f.form().events().lines(),
            (std::vector<std::string>{"sto creando i movimenti contabili...",
                                      "error 94 (invalid use of null) in procedure "
                                      "genero_movimento_contabile of form frmriapri",
                                      "ripristino movimento contabili completati..."}));
  EXPECT_EQ(f.form().chkCreazioneMovimContabili.value, 1);
  // The shell was given three chances to process events during the run.
  EXPECT_EQ(f.shell.events_processed, 3);
}

TEST(CarryOverAdapter, OpenItemsCarriedBeforeAreToldAndAFailureIsItsProceduresBox) {
  CarryFixture f;
  fill_open_items(f);
  // Completing all three items lets the first run carry them all, which sets up the refusal below.
  f.old_sql().exec("update MOV_CONT set Tipo_Documento = 'FT', Numero_Documento = 1");
  ASSERT_EQ(run_open_items(f.form(), f.shell, kCompany, false).outcome,
            accounting::OpenItemsOutcome::Done);
  // Unticking makes it visible that the refused run does not tick the step again.
  f.form().chkCreazioneMovimContabili.value = 0;

  EXPECT_EQ(run_open_items(f.form(), f.shell, kCompany, false).outcome,
            accounting::OpenItemsOutcome::Refused);
  ASSERT_EQ(f.shell.messages.size(), 1u);
  // The warning names the company, the year, when the items were first carried and how many there
  // were.
  expect_warning_box(f.shell.messages[0],
                     "Partite aperte dell'azienda n. 1 già riportate nell'esercizio 2024 il "
                     "15/03/2024 10:00:00 (3 movimenti): impossibile continuare!");
  EXPECT_EQ(f.form().chkCreazioneMovimContabili.value, 0);

  CarryFixture closed;
  fill_open_items(closed);
  // Marking every item closed leads to error 94 under CREAZIONI_MOVIMENTI_CONTABILI.
  closed.old_sql().exec("update MOV_CONT set Stato_Partita = 'C'");
  EXPECT_EQ(run_open_items(closed.form(), closed.shell, kCompany, false).outcome,
            accounting::OpenItemsOutcome::Failed);
  ASSERT_EQ(closed.shell.messages.size(), 1u);
  expect_failure_box(closed.shell.messages[0],
                     "Error 94 (Invalid use of Null) in procedure CREAZIONI_MOVIMENTI_CONTABILI "
                     "of Form frmRiapri");
  EXPECT_EQ(closed.form().chkCreazioneMovimContabili.value, 0);
  // Progress still shows the step's first line, so the failure came after that line was written.
  EXPECT_EQ(closed.form().progress(), "STO CREANDO I MOVIMENTI CONTABILI...");
}

}  // namespace
}  // namespace riapri::window
