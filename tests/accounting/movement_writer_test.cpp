#include "accounting/movement_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/os/error.h"
#include "support/carry_fixture.h"

namespace riapri::accounting {
namespace {

using platform::db::DateTime;
using platform::db::Variant;
using test::CarryFixture;

constexpr int kNewYear = 2024;

MovementValues valid_values() {
  MovementValues v;
  DateTime d;
  d.year = 2023;
  d.month = 12;
  d.day = 31;
  v.Data_Movimento = d;
  v.Giorni_Scadenza = 30;
  v.Tp_CLI_FOR = "C";
  v.Cod_CLIFOR = "00012";
  v.Tipo_Documento = "FT";
  v.Num_Documento = 7;
  v.ID_Generico = "G1";
  v.DESCRIZIONE_OPERAZIONE = "vendita";
  v.DEPOSITO = "01";
  v.Imponibile = 100;
  v.Imposta = 22;
  v.Totale = 122;
  v.Sezione = "D";
  v.ID_PARTITA = "P1";
  v.Tipo_Mov = "fattura";
  v.Cod_Cantiere = 0;
  v.Cod_SubCantiere = 0;
  v.CodAgente = "AG";
  v.Partita_Chiusa = Variant::null();
  return v;
}

// Calls the writer with its 22 parameters.
bool write(CarryFixture& f, platform::db::Connection& db, const MovementValues& v,
           const Variant& nome_file = "MOV_CONT", const Variant& progressivo = "Progr_mov_cont") {
  return GENERO_MOVIMENTO_CONTABILE(
      f.form(), f.shell, nome_file, db, progressivo, v.Data_Movimento, v.Giorni_Scadenza,
      v.Tp_CLI_FOR, v.Cod_CLIFOR, v.Tipo_Documento, v.Num_Documento, v.ID_Generico,
      v.DESCRIZIONE_OPERAZIONE, v.DEPOSITO, v.Imponibile, v.Imposta, v.Totale, v.Sezione,
      v.ID_PARTITA, v.Tipo_Mov, v.Cod_Cantiere, v.Cod_SubCantiere, v.CodAgente, v.Partita_Chiusa);
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.new_sql().exec("delete from MOV_CONT; update CONTATORI set Progr_mov_cont = 41");
    db = f.connect(kNewYear);
  }
  long long counter() { return f.new_sql().integer("select Progr_mov_cont from CONTATORI"); }
  std::string column(const std::string& expr, long long progr) {
    return f.new_sql().text("select " + expr +
                            " from MOV_CONT where progr_mov_cont = " + std::to_string(progr));
  }

  CarryFixture f;
  std::unique_ptr<platform::db::Connection> db;
};

TEST_F(WriterTest, WritesOneMovementWithTheNextCounterValue) {
  EXPECT_TRUE(write(f, *db, valid_values()));
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_EQ(counter(), 42);
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 1);
  EXPECT_EQ(column("ID_MOV_CONT", 42), "2023*C*00012*FT*7");
  EXPECT_EQ(column("Data_Mov_Cont || '|' || DESCRIZIONE_OPERAZIONE || '|' || Tipo_Mov || '|' || "
                   "Tipo_Documento || '|' || Numero_Documento || '|' || UltimoAggiornamento",
                   42),
            "2023-12-31|VENDITA|FATTURA|FT|7.0|2024-03-15 10:00:00");
  EXPECT_EQ(column("TipoCliFor || '|' || CodCLIFOR || '|' || CodAgente || '|' || ID_Generico || "
                   "'|' || Sezione || '|' || Dep || '|' || Giorni_Scadenza || '|' || ID_PARTITA",
                   42),
            "C|00012|AG|G1|D|01|30|P1");
  EXPECT_EQ(column("Imponibile_Mov_Cont || '|' || Imposta_Mov_Cont || '|' || Totale_Mov_Cont || "
                   "'|' || Cod_Cantiere || '|' || Cod_SubCantiere || '|' || \"User\"",
                   42),
            "100.0|22.0|122.0|0.0|0.0|Operatore");
  EXPECT_EQ(column("Stato_PArtita is null", 42), "1");  // still an open item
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
         v.DESCRIZIONE_OPERAZIONE = std::string(10, ' ') + std::string(300, 'x');
       },
       "length(DESCRIZIONE_OPERAZIONE) || substr(DESCRIZIONE_OPERAZIONE, 1, 2)", "244XX"},
      {"Tipo_Mov upper-cased and trimmed", [](MovementValues& v) { v.Tipo_Mov = " ab "; },
       "Tipo_Mov", "AB"},
      {"document number read as far as it goes",
       [](MovementValues& v) { v.Num_Documento = "12/A"; },
       "Numero_Documento || '|' || ID_MOV_CONT", "12.0|2023*C*00012*FT*12/A"},
      {"customer code kept with its blank", [](MovementValues& v) { v.Cod_CLIFOR = " 7"; },
       "'[' || CodCLIFOR || ']' || ID_MOV_CONT", "[ 7]2023*C* 7*FT*7"},
      {"a date given as text keeps its year",
       [](MovementValues& v) { v.Data_Movimento = "15/06/2022"; },
       "Data_Mov_Cont || '|' || ID_MOV_CONT", "2022-06-15|2022*C*00012*FT*7"},
      {"only amounts not equal to 0 are assigned",
       [](MovementValues& v) {
         v.Imponibile = 0;
         v.Imposta = Variant::null();
         v.Totale = 122;
       },
       "coalesce(Imponibile_Mov_Cont, 'n') || coalesce(Imposta_Mov_Cont, 'n') || Totale_Mov_Cont",
       "nn122.0"},
      {"site codes read as leading numbers",
       [](MovementValues& v) {
         v.Cod_Cantiere = "3 5/x";
         v.Cod_SubCantiere = "12,5";
       },
       "Cod_Cantiere || '|' || Cod_SubCantiere", "35.0|12.0"},
      {"trimmed key parts in the identifier",
       [](MovementValues& v) {
         v.Tp_CLI_FOR = " C ";
         v.Tipo_Documento = " FT ";
         v.Num_Documento = " 7 ";
       },
       "ID_MOV_CONT || '|' || Tipo_Documento", "2023*C*00012*FT*7| FT "},
  };
  long long progr = 41;
  for (const auto& c : cases) {
    MovementValues v = valid_values();
    c.change(v);
    ASSERT_TRUE(write(f, *db, v)) << c.what;
    ++progr;
    EXPECT_EQ(column(c.expr, progr), c.expected) << c.what;
  }
  EXPECT_EQ(counter(), progr);
}

TEST_F(WriterTest, ABlankKeyParameterIsRefusedAndNothingChanges) {
  const std::function<void(MovementValues&)> blanks[] = {
      [](MovementValues& v) { v.Tipo_Documento = "   "; },
      [](MovementValues& v) { v.Data_Movimento = Variant(); },
      [](MovementValues& v) { v.Tp_CLI_FOR = ""; },
      [](MovementValues& v) { v.Cod_CLIFOR = " "; },
      [](MovementValues& v) { v.Num_Documento = "  "; },
  };
  for (const auto& blank : blanks) {
    MovementValues v = valid_values();
    blank(v);
    EXPECT_FALSE(write(f, *db, v));
  }
  ASSERT_EQ(f.shell.messages.size(), 5u);
  for (const auto& m : f.shell.messages) {
    EXPECT_EQ(m.text,
              "Attenzione!!!Non è stato possibile registrare questo movimento contabile per "
              "problemi interni al programma, si prega di contattare il Gestore!\r\n\r\n"
              "DETTAGLIO ERRORE: Non si è potuto creare l'ID del Movimento Contabile (Nome "
              "File:MOV_CONT), per mancanza parametri.");
    EXPECT_EQ(m.icon, window::Icon::Critical);
    EXPECT_EQ(m.buttons, window::Buttons::OK);
    EXPECT_EQ(m.title, "CONTATTARE IL GESTORE - ");
  }
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
  EXPECT_EQ(counter(), 41);
}

TEST_F(WriterTest, ANullKeyParameterIsNotMissing) {
  MovementValues v = valid_values();
  v.Tp_CLI_FOR = Variant::null();
  EXPECT_TRUE(write(f, *db, v));
  EXPECT_EQ(column("ID_MOV_CONT || '|' || coalesce(TipoCliFor, 'n')", 42), "2023**00012*FT*7|n");
}

TEST_F(WriterTest, AFailureLeavesNoRowAndUsesNoCounterValue) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    MovementValues values;
    Variant nome_file;
    Variant progressivo;
    long number;
  };
  MovementValues null_number = valid_values();
  null_number.Num_Documento = Variant::null();
  MovementValues null_site = valid_values();
  null_site.Cod_SubCantiere = Variant::null();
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
         f.new_sql().exec(
             "create trigger refuse before insert on MOV_CONT "
             "begin select raise(abort, 'refused'); end");
       },
       valid_values(), "MOV_CONT", "Progr_mov_cont", platform::err::kUnspecified},
  };
  std::size_t shown = 0;
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_FALSE(write(f, *db, c.values, c.nome_file, c.progressivo)) << c.what;
    ASSERT_EQ(f.shell.messages.size(), ++shown) << c.what;
    const auto& m = f.shell.messages.back();
    EXPECT_EQ(m.text.rfind("Error " + std::to_string(c.number) + " (", 0), 0u) << m.text;
    EXPECT_NE(m.text.find(") in procedure GENERO_MOVIMENTO_CONTABILE of Form frmRiapri"),
              std::string::npos);
    EXPECT_EQ(m.title, "");
    EXPECT_EQ(m.icon, window::Icon::None);
    EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0) << c.what;
    EXPECT_EQ(counter(), 41) << c.what;
    EXPECT_FALSE(db->in_transaction());
  }
  EXPECT_EQ(f.new_sql().count("CONTATORI"), 1);
  EXPECT_EQ(f.shell.messages[0].text,
            "Error 94 (Invalid use of Null) in procedure GENERO_MOVIMENTO_CONTABILE of Form "
            "frmRiapri");
}

TEST_F(WriterTest, AnEmptyCounterTableFails) {
  f.new_sql().exec("delete from CONTATORI");
  EXPECT_FALSE(write(f, *db, valid_values()));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find("GENERO_MOVIMENTO_CONTABILE"), std::string::npos);
  EXPECT_EQ(f.new_sql().count("MOV_CONT"), 0);
}

TEST_F(WriterTest, ANullCounterStaysNull) {
  f.new_sql().exec("update CONTATORI set Progr_mov_cont = NULL");
  EXPECT_TRUE(write(f, *db, valid_values()));
  EXPECT_EQ(f.new_sql().integer("select count(*) from MOV_CONT where progr_mov_cont is null"), 1);
  EXPECT_EQ(f.new_sql().integer("select count(*) from CONTATORI where Progr_mov_cont is null"), 1);
}

TEST_F(WriterTest, InsideTheCallersTransactionAFailedMovementUndoesOnlyItself) {
  db->begin_trans();
  EXPECT_TRUE(write(f, *db, valid_values()));
  MovementValues bad = valid_values();
  bad.Num_Documento = Variant::null();
  EXPECT_FALSE(write(f, *db, bad));
  EXPECT_TRUE(write(f, *db, valid_values()));
  ASSERT_TRUE(db->in_transaction());
  db->commit_trans();
  EXPECT_EQ(f.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42,43");
  EXPECT_EQ(counter(), 43);
}

TEST_F(WriterTest, InsideTheCallersTransactionARowTheArchiveRefusesLeavesTheCounter) {
  f.new_sql().exec(
      "create trigger refuse before insert on MOV_CONT when new.Tipo_Documento = 'NO' "
      "begin select raise(abort, 'refused'); end");
  db->begin_trans();
  EXPECT_TRUE(write(f, *db, valid_values()));
  MovementValues refused = valid_values();
  refused.Tipo_Documento = "NO";
  EXPECT_FALSE(write(f, *db, refused));
  db->commit_trans();
  EXPECT_EQ(f.new_sql().text("select group_concat(progr_mov_cont, ',') from MOV_CONT"), "42");
  EXPECT_EQ(counter(), 42);
}

}  // namespace
}  // namespace riapri::accounting
