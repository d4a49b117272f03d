/*
 * Checks translate_jet_sql, which rewrites Jet SQL as SQLite SQL. "delete *" and "delete T.*" lose
 * their column part, true and false become -1 and 0, #mm/dd/yyyy# dates become quoted ISO text,
 * and TOP n moves to a trailing limit. Literals, bracketed or double-quoted names and statements
 * that are already valid pass through unchanged. Text it cannot translate raises kSyntaxError with
 * a description, and quote_identifier and is_plain_identifier are checked on sample names.
 */
#include "platform/db/jet_sql.h"

#include <gtest/gtest.h>

#include "platform/db/db_fixture.h"

namespace riapri::platform::db {
namespace {

using testing::error_of;

// Each case pairs Jet input with the exact expected SQLite text: trailing semicolons and spaces
// are dropped, while other spacing, such as the double space before "is null", is kept.
TEST(JetSqlTest, Translations) {
  struct Case {
    const char* jet;
    const char* sqlite;
  } cases[] = {
      // Statements of the program, as they are written.
      {"select * from system", "select * from system"},
      {"select * from AZIENDE where ID_Azienda='Azienda_3'",
       "select * from AZIENDE where ID_Azienda='Azienda_3'"},
      {"delete * from MOV_MAG", "delete from MOV_MAG"},
      {"delete * from MOV_IVA", "delete from MOV_IVA"},
      {"delete * from MOV_PROVV", "delete from MOV_PROVV"},
      {"delete * from MOV_TRASP", "delete from MOV_TRASP"},
      {"DELETE * From scadenziario WHERE scadenza<#12/31/2023#;",
       "DELETE From scadenziario WHERE scadenza<'2023-12-31'"},
      {"select Tipo_Causale,Nome_Tabella_Archiviazione_dati_documento as tabella from CAUSALI "
       "where Attivazione_causale=true",
       "select Tipo_Causale,Nome_Tabella_Archiviazione_dati_documento as tabella from CAUSALI "
       "where Attivazione_causale=-1"},
      {"delete * from T_FATTURE", "delete from T_FATTURE"},
      {"delete * from C_FATTURE", "delete from C_FATTURE"},
      {"update anag_Art set giacenza1=0,giacenza2=0",
       "update anag_Art set giacenza1=0,giacenza2=0"},
      {"select * from ANAG_ART order by CodArt", "select * from ANAG_ART order by CodArt"},
      {"select sum(Qta) as QtaRecuperata from MOV_MAG where (MOV_MAG.CodArt='X' and MOV_MAG.Dep "
       "='01')",
       "select sum(Qta) as QtaRecuperata from MOV_MAG where (MOV_MAG.CodArt='X' and MOV_MAG.Dep "
       "='01')"},
      {"select TOP 1 TipoMov from MOV_MAG where TipoMov='RIAPERTURA'",
       "select TipoMov from MOV_MAG where TipoMov='RIAPERTURA' limit 1"},
      {"select progr_mov_mag from Contatori", "select progr_mov_mag from Contatori"},
      {"select Progr_mov_cont from CONTATORI", "select Progr_mov_cont from CONTATORI"},
      {"select codart,Giacenza1,Giacenza2,CodIva,CostoStandard,CostoMedio,CostoUltimo from "
       "ANAG_ART",
       "select codart,Giacenza1,Giacenza2,CodIva,CostoStandard,CostoMedio,CostoUltimo from "
       "ANAG_ART"},
      {"select sum(totale_mov_cont) as totale from MOV_CONT where stato_partita  is null",
       "select sum(totale_mov_cont) as totale from MOV_CONT where stato_partita  is null"},
      {"select * from MOV_CONT where stato_partita  is null",
       "select * from MOV_CONT where stato_partita  is null"},
      {"select * from MOV_CONT", "select * from MOV_CONT"},
      // Nothing changes inside literals or bracketed names.
      {"select * from T where a='delete * from x' and b='true #1/1/2000#'",
       "select * from T where a='delete * from x' and b='true #1/1/2000#'"},
      {"select * from T where a='it''s true'", "select * from T where a='it''s true'"},
      {"select [true], [a#b] from T where x=TRUE or y=False",
       "select [true], [a#b] from T where x=-1 or y=0"},
      {"select truex, xfalse from T", "select truex, xfalse from T"},
      {"delete * from T where d>=#1/2/2024 10:30:00#",
       "delete from T where d>='2024-01-02 10:30:00'"},
      {"delete T.* from T", "delete from T"},
      {"select distinct top 5 a from T order by a desc",
       "select distinct a from T order by a desc limit 5"},
      {"select top 2 * from T;  ", "select * from T limit 2"},
      {"select a from T where a in (select b from U)",
       "select a from T where a in (select b from U)"},
      {"insert into T (a) values (?)", "insert into T (a) values (?)"},
      // Names quoted by quote_identifier stay quoted identifiers.
      {"delete * from \"T_X\"", "delete from \"T_X\""},
      {"select \"Progr_mov_cont\" from CONTATORI where \"a\"\"b\"='true'",
       "select \"Progr_mov_cont\" from CONTATORI where \"a\"\"b\"='true'"},
  };
  // Streaming c.jet names the input that failed.
  for (const auto& c : cases) EXPECT_EQ(translate_jet_sql(c.jet), c.sqlite) << c.jet;
}

TEST(JetSqlTest, UntranslatableIsSyntaxError) {
  // Impossible or non-US dates, stray or unclosed delimiters, TOP forms that cannot become one
  // trailing limit, a second statement, the & operator, a line comment, an open parenthesis and
  // empty input all fail.
  const char* cases[] = {
      "select * from T where d=#13/01/2024#",                // month 13
      "select * from T where d=#02/30/2024#",                // no such day
      "select * from T where d=#2024-01-01#",                // not mm/dd/yyyy
      "select * from T where a=1 #",                         // stray '#'
      "select * from T where a='open",                       // unclosed literal
      "select [open from T",                                 // unclosed bracket
      "select top 1 a from T limit 3",                       // TOP with a limit already
      "select a from T where a in (select top 1 b from U)",  // TOP in a subquery
      "select top 10 percent a from T",                      // TOP n PERCENT
      "select top x a from T",                               // TOP without a number
      "select top 1 a from T union select b from U",
      "select a from T; delete from T",  // two statements
      "select a & b from T",             // Jet's text join
      "select a from T -- note",
      "select (a from T",
      "",
      " ; ",
  };
  for (const char* c : cases) {
    const Error e = error_of([&] { (void)translate_jet_sql(c); });
    // Each failure must also carry a nonempty description, not only the number.
    EXPECT_EQ(e.number(), err::kSyntaxError) << c;
    EXPECT_FALSE(e.description().empty());
  }
}

TEST(JetSqlTest, Identifiers) {
  // Quoting wraps the name in double quotes and doubles any quote inside, so a"b becomes "a""b".
  EXPECT_EQ(quote_identifier("MOV_MAG"), "\"MOV_MAG\"");
  EXPECT_EQ(quote_identifier("a\"b"), "\"a\"\"b\"");
  // T_FATTURE_1 counts as plain, while empty text, a space, a semicolon or a non-ASCII letter
  // makes a name not plain.
  EXPECT_TRUE(is_plain_identifier("T_FATTURE_1"));
  EXPECT_FALSE(is_plain_identifier(""));
  EXPECT_FALSE(is_plain_identifier("T X"));
  EXPECT_FALSE(is_plain_identifier("T;drop"));
  EXPECT_FALSE(is_plain_identifier("è"));
}

}  // namespace
}  // namespace riapri::platform::db
