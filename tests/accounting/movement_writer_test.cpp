/*
 * Tests MovementWriter against the fixture's new-year archive. Each test starts from an empty
 * MOV_CONT with the counter at 41, so the first written movement takes 42. The file-level write
 * helper builds a writer per call, writes one row and calls finish, the way a single call does.
 * Tests that need several writes in one writer build the writer themselves. Outcomes are checked
 * through the recorder's refused and failures lists, the row read back column by column, and the
 * counter.
 */
#include "accounting/movement_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "support/carry_fixture.h"

namespace riapri::accounting {
namespace {

using platform::db::DateTime;
using platform::db::Variant;
using test::CarryFixture;
constexpr MovementOutcome kWritten = MovementOutcome::Written;

constexpr int kNewYear = 2024;

// A movement that every test starts from, with every key part present, so it is written. Its
// identifier reads 2023*C*00012*FT*7: the year of the date, then customer type, code, document
// type and number, joined by '*'.
MovementValues valid_values() {
  MovementValues v;
  DateTime d;
  d.year = 2023;
  d.month = 12;
  d.day = 31;
  v.data_movimento = d;
  v.giorni_scadenza = 30;
  v.tp_cli_for = "C";
  v.cod_clifor = "00012";
  v.tipo_documento = "FT";
  v.num_documento = 7;
  v.id_generico = "G1";
  v.descrizione_operazione = "vendita";
  v.deposito = "01";
  v.imponibile = 100;
  v.imposta = 22;
  v.totale = 122;
  v.sezione = "D";
  v.id_partita = "P1";
  v.tipo_mov = "fattura";
  v.cod_cantiere = 0;
  v.cod_subcantiere = 0;
  v.cod_agente = "AG";
  v.partita_chiusa = Variant::null();
  return v;
}

// Writes one movement with a writer of its own, as a single call does.
MovementOutcome write(CarryFixture& f, platform::db::Connection& db, const MovementValues& v,
                      test::MovementRecorder& seen, const std::string& table = "MOV_CONT",
                      const std::string& counter = "Progr_mov_cont") {
  MovementWriter writer(db, *f.form().env().clock, table, counter, seen);
  const MovementOutcome outcome = writer.write(v);
  // finish follows each write because, inside a caller's transaction, it is what saves the counter
  // (see the finish test).
  writer.finish();
  return outcome;
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before connecting, so every test sees no movements and numbers its first one 42.
    f.new_sql().exec("delete from MOV_CONT; update CONTATORI set Progr_mov_cont = 41");
    db = f.connect(kNewYear);
  }
  long long counter() { return f.new_sql().integer("select Progr_mov_cont from CONTATORI"); }
  // Reads one SQL expression, as text, from the row with the given number. Several columns are
  // read at once by joining them with '|' in the expression.
  std::string column(const std::string& expr, long long progr) {
    return f.new_sql().text("select " + expr +
                            " from MOV_CONT where progr_mov_cont = " + std::to_string(progr));
  }

  MovementOutcome write(const MovementValues& v, const std::string& table = "MOV_CONT",
                        const std::string& counter = "Progr_mov_cont") {
    return accounting::write(f, *db, v, seen, table, counter);
  }

  CarryFixture f;
  std::unique_ptr<platform::db::Connection> db;
  test::MovementRecorder seen;
};

TEST_F(WriterTest, WritesOneMovementWithTheNextCounterValue) {
  EXPECT_EQ(write(valid_values()), kWritten);
  EXPECT_TRUE(seen.failures.empty());
  EXPECT_TRUE(seen.refused.empty());
  EXPECT_EQ(counter(), 42);
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 1);
  EXPECT_EQ(column("ID_MOV_CONT", 42), "2023*C*00012*FT*7");
  // Description and Tipo_Mov are stored upper-cased and the document number as a real (7.0).
  // UltimoAggiornamento comes from the fixture's clock, not from the values.
  EXPECT_EQ(column("Data_Mov_Cont || '|' || DESCRIZIONE_OPERAZIONE || '|' || Tipo_Mov || '|' || "
                   "Tipo_Documento || '|' || Numero_Documento || '|' || UltimoAggiornamento",
                   42),
            "2023-12-31|VENDITA|FATTURA|FT|7.0|2024-03-15 10:00:00");
  EXPECT_EQ(column("TipoCliFor || '|' || CodCLIFOR || '|' || CodAgente || '|' || ID_Generico || "
                   "'|' || Sezione || '|' || Dep || '|' || Giorni_Scadenza || '|' || ID_PARTITA",
                   42),
            "C|00012|AG|G1|D|01|30|P1");
  // Amounts and site codes read back as reals. The User column is filled by the writer, since
  // MovementValues has no such field.
  EXPECT_EQ(column("Imponibile_Mov_Cont || '|' || Imposta_Mov_Cont || '|' || Totale_Mov_Cont || "
                   "'|' || Cod_Cantiere || '|' || Cod_SubCantiere || '|' || \"User\"",
                   42),
            "100.0|22.0|122.0|0.0|0.0|Operatore");
  EXPECT_EQ(column("Stato_PArtita is null", 42), "1");  // still an open item
  // Without a caller's transaction, the writer leaves none open behind it.
  EXPECT_FALSE(db->in_transaction());
}

TEST_F(WriterTest, ValuesAreShapedAsTheRowRequires) {
  struct Case {
    const char* what;
    std::function<void(MovementValues&)> change;
    const char* expr;
    const char* expected;
  };
  const Case cases[] = {
      {"description cut at 254, upper-cased, trimmed",
       [](MovementValues& v) {
         // The text is cut to 254 characters before trimming: 10 blanks and 244 x remain. Trimming
         // then drops the blanks, so the length is 244 and the text starts XX.
         v.descrizione_operazione = std::string(10, ' ') + std::string(300, 'x');
       },
       "length(DESCRIZIONE_OPERAZIONE) || substr(DESCRIZIONE_OPERAZIONE, 1, 2)", "244XX"},
      {"Tipo_Mov upper-cased and trimmed", [](MovementValues& v) { v.tipo_mov = " ab "; },
       "Tipo_Mov", "AB"},
      {"document number read as far as it goes",
       [](MovementValues& v) { v.num_documento = "12/A"; },
       "Numero_Documento || '|' || ID_MOV_CONT", "12.0|2023*C*00012*FT*12/A"},
      {"customer code kept with its blank", [](MovementValues& v) { v.cod_clifor = " 7"; },
       "'[' || CodCLIFOR || ']' || ID_MOV_CONT", "[ 7]2023*C* 7*FT*7"},
      {"a date given as text keeps its year",
       [](MovementValues& v) { v.data_movimento = "15/06/2022"; },
       "Data_Mov_Cont || '|' || ID_MOV_CONT", "2022-06-15|2022*C*00012*FT*7"},
      {"only amounts not equal to 0 are assigned",
       [](MovementValues& v) {
         // A 0 and a Null amount are both left Null in the row, while 122 is written.
         v.imponibile = 0;
         v.imposta = Variant::null();
         v.totale = 122;
       },
       "coalesce(Imponibile_Mov_Cont, 'n') || coalesce(Imposta_Mov_Cont, 'n') || Totale_Mov_Cont",
       "nn122.0"},
      {"site codes read as leading numbers",
       [](MovementValues& v) {
         // Blanks are skipped while reading the leading number, so "3 5/x" gives 35. "12,5" stops
         // at the comma and gives 12.
         v.cod_cantiere = "3 5/x";
         v.cod_subcantiere = "12,5";
       },
       "Cod_Cantiere || '|' || Cod_SubCantiere", "35.0|12.0"},
      {"trimmed key parts in the identifier",
       [](MovementValues& v) {
         // Key parts are trimmed only inside ID_MOV_CONT; the Tipo_Documento column keeps " FT "
         // as given.
         v.tp_cli_for = " C ";
         v.tipo_documento = " FT ";
         v.num_documento = " 7 ";
       },
       "ID_MOV_CONT || '|' || Tipo_Documento", "2023*C*00012*FT*7| FT "},
  };
  // Each case writes one row, so case k is read back at 41 + k, and the counter ends at 49 after
  // the eight cases.
  long long progr = 41;
  for (const auto& c : cases) {
    MovementValues v = valid_values();
    c.change(v);
    ASSERT_EQ(write(v), kWritten) << c.what;
    ++progr;
    EXPECT_EQ(column(c.expr, progr), c.expected) << c.what;
  }
  EXPECT_EQ(counter(), progr);
}

TEST_F(WriterTest, ABlankKeyParameterIsRefusedAndNothingChanges) {
  // Each change leaves a key part blank after trimming, or the date an empty Variant.
  const std::function<void(MovementValues&)> blanks[] = {
      [](MovementValues& v) { v.tipo_documento = "   "; },
      [](MovementValues& v) { v.data_movimento = Variant(); },
      [](MovementValues& v) { v.tp_cli_for = ""; },
      [](MovementValues& v) { v.cod_clifor = " "; },
      [](MovementValues& v) { v.num_documento = "  "; },
  };
  for (const auto& blank : blanks) {
    MovementValues v = valid_values();
    blank(v);
    EXPECT_EQ(write(v), MovementOutcome::Refused);
  }
  // Each refusal records the table's name once, before any row or counter value is used.
  EXPECT_EQ(seen.refused, std::vector<std::string>(5, "MOV_CONT"));
  EXPECT_TRUE(seen.failures.empty());
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
  EXPECT_EQ(counter(), 41);
}

// Null is not blank: a Null customer type is written, leaving an empty part in the identifier and
// a Null column.
TEST_F(WriterTest, ANullKeyParameterIsNotMissing) {
  MovementValues v = valid_values();
  v.tp_cli_for = Variant::null();
  EXPECT_EQ(write(v), kWritten);
  EXPECT_EQ(column("ID_MOV_CONT || '|' || coalesce(TipoCliFor, 'n')", 42), "2023**00012*FT*7|n");
}

TEST_F(WriterTest, AFailureLeavesNoRowAndUsesNoCounterValue) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    MovementValues values;
    std::string table;
    std::string counter;
    long number;
  };
  MovementValues null_number = valid_values();
  null_number.num_documento = Variant::null();
  MovementValues null_site = valid_values();
  null_site.cod_subcantiere = Variant::null();
  // Null key values fail with kInvalidUseOfNull. A wrong table or counter name fails with
  // kTableNotFound, including a name that carries a second statement.
  const Case cases[] = {
      {"Null document number", [] {}, null_number, "MOV_CONT", "Progr_mov_cont",
       platform::err::kInvalidUseOfNull},
      {"Null sub-site", [] {}, null_site, "MOV_CONT", "Progr_mov_cont",
       platform::err::kInvalidUseOfNull},
      {"missing table", [] {}, valid_values(), "MOV_CONTX", "Progr_mov_cont",
       platform::err::kTableNotFound},
      {"statement in the table name", [] {}, valid_values(), "MOV_CONT; delete from CONTATORI",
       "Progr_mov_cont", platform::err::kTableNotFound},
      {"statement in the counter name", [] {}, valid_values(), "MOV_CONT",
       "Progr_mov_cont from CONTATORI; --", platform::err::kTableNotFound},
      {"the archive refuses the row",
       [this] {
         // This trigger stays for the rest of the loop, which is why it belongs to the last case.
         f.new_sql().exec(
             "create trigger refuse before insert on MOV_CONT "
             "begin select raise(abort, 'refused'); end");
       },
       valid_values(), "MOV_CONT", "Progr_mov_cont", platform::err::kUnspecified},
  };
  // Each case must add exactly one failure, so the count tracks the cases one to one.
  std::size_t shown = 0;
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_EQ(write(c.values, c.table, c.counter), MovementOutcome::Failed) << c.what;
    ASSERT_EQ(seen.failures.size(), ++shown) << c.what;
    const operation::Failure& failure = seen.failures.back();
    EXPECT_EQ(failure.number, c.number) << c.what << ": " << failure.description;
    EXPECT_EQ(failure.procedure, "GENERO_MOVIMENTO_CONTABILE");
    EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0) << c.what;
    EXPECT_EQ(counter(), 41) << c.what;
    EXPECT_FALSE(db->in_transaction());
  }
  // CONTATORI still holds its single row, so the statement after the table name did not delete it.
  EXPECT_EQ(f.new_sql().count("CONTATORI"), 1);
  EXPECT_EQ(seen.failures[0].description, "Invalid use of Null");
}

// With no counter row there is no value to take: the write fails under the same procedure name and
// nothing is written.
TEST_F(WriterTest, AnEmptyCounterTableFails) {
  f.new_sql().exec("delete from CONTATORI");
  EXPECT_EQ(write(valid_values()), MovementOutcome::Failed);
  ASSERT_EQ(seen.failures.size(), 1u);
  EXPECT_EQ(seen.failures[0].procedure, "GENERO_MOVIMENTO_CONTABILE");
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
}

// A Null counter is not an error for the writer: the row is written with a Null number and the
// counter stays Null.
TEST_F(WriterTest, ANullCounterStaysNull) {
  f.new_sql().exec("update CONTATORI set Progr_mov_cont = NULL");
  EXPECT_EQ(write(valid_values()), kWritten);
  EXPECT_EQ(f.new_sql().integer("select count(*) from MOV_CONT where progr_mov_cont is null"), 1);
  EXPECT_EQ(f.new_sql().integer("select count(*) from CONTATORI where Progr_mov_cont is null"), 1);
}

// The failed write between two good ones is undone alone and takes no counter value, so the rows
// are 42 and 43. The caller's transaction stays open for the caller to commit.
TEST_F(WriterTest, InsideTheCallersTransactionAFailedMovementUndoesOnlyItself) {
  db->begin_trans();
  EXPECT_EQ(write(valid_values()), kWritten);
  MovementValues bad = valid_values();
  bad.num_documento = Variant::null();
  EXPECT_EQ(write(bad), MovementOutcome::Failed);
  EXPECT_EQ(write(valid_values()), kWritten);
  ASSERT_TRUE(db->in_transaction());
  db->commit_trans();
  EXPECT_EQ(f.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42,43");
  EXPECT_EQ(counter(), 43);
}

// One writer takes 42, 43 and 44 for its three rows. The counter shows 44 once finish has run and
// the caller commits.
TEST_F(WriterTest, InsideTheCallersTransactionTheCounterIsSavedByFinish) {
  db->begin_trans();
  {
    MovementWriter writer(*db, *f.form().env().clock, "MOV_CONT", "Progr_mov_cont", seen);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(writer.write(valid_values()), kWritten);
    writer.finish();
  }
  db->commit_trans();
  EXPECT_EQ(f.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42,43,44");
  EXPECT_EQ(counter(), 44);
}

// Whatever way the archive refuses a counter value, the movement that needed
// it fails alone and the ones before it stay, as outside a transaction.
TEST_F(WriterTest, ACounterTheArchiveRefusesFailsItsOwnMovementOnly) {
  // Each case lets the counter reach 43 but refuses 44: a trigger, a CHECK, or a unique index over
  // an existing row holding 44. So the third write is the one that fails.
  const struct {
    const char* what;
    const char* sql;
  } cases[] = {
      {"trigger",
       "create trigger upto43 before update on CONTATORI when new.Progr_mov_cont > 43 "
       "begin select raise(abort, 'no'); end"},
      {"check",
       "drop table CONTATORI; create table CONTATORI(Progr_mov_cont REAL "
       "CHECK (Progr_mov_cont <= 43)); insert into CONTATORI values (41)"},
      {"unique index",
       "insert into CONTATORI(Progr_mov_cont) values (44); "
       "create unique index contatori_mov on CONTATORI(Progr_mov_cont)"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh fixture because the cases change CONTATORI's schema and rows.
    CarryFixture g;
    g.new_sql().exec("delete from MOV_CONT; update CONTATORI set Progr_mov_cont = 41");
    g.new_sql().exec(c.sql);
    auto conn = g.connect(kNewYear);
    test::MovementRecorder recorded;
    conn->begin_trans();
    {
      MovementWriter writer(*conn, *g.form().env().clock, "MOV_CONT", "Progr_mov_cont", recorded);
      EXPECT_EQ(writer.write(valid_values()), kWritten) << c.what;
      EXPECT_EQ(writer.write(valid_values()), kWritten) << c.what;
      EXPECT_EQ(writer.write(valid_values()), MovementOutcome::Failed) << c.what;
      writer.finish();
    }
    conn->commit_trans();
    EXPECT_EQ(recorded.failures.size(), 1u) << c.what;
    EXPECT_EQ(g.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42,43")
        << c.what;
    // min is read because the unique-index case keeps its extra row of 44.
    EXPECT_EQ(g.new_sql().integer("select min(Progr_mov_cont) from CONTATORI"), 43) << c.what;
  }
}

// A row the trigger refuses after its counter value was taken leaves the counter at the last
// written value, 42.
TEST_F(WriterTest, InsideTheCallersTransactionARowTheArchiveRefusesLeavesTheCounter) {
  f.new_sql().exec(
      "create trigger refuse before insert on MOV_CONT when new.Tipo_Documento = 'NO' "
      "begin select raise(abort, 'refused'); end");
  db->begin_trans();
  EXPECT_EQ(write(valid_values()), kWritten);
  MovementValues refused = valid_values();
  refused.tipo_documento = "NO";
  EXPECT_EQ(write(refused), MovementOutcome::Failed);
  db->commit_trans();
  EXPECT_EQ(f.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42");
  EXPECT_EQ(counter(), 42);
}

}  // namespace
}  // namespace riapri::accounting
