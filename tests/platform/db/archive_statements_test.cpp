// Every statement the program sends, run on a small archive: what each one
// does to the rows, not only how it is translated.

#include <gtest/gtest.h>

#include "platform/db/db_fixture.h"

namespace riapri::platform::db {
namespace {

// Text columns use COLLATE NOCASE so that 'X' and 'x' match as in Jet. CONTATORI starts at 41 and
// 7 so that the counters can be checked after exact increments, and SCADENZIARIO holds dates on
// either side of 31/12/2023 plus a NULL.
constexpr const char* kArchive =
    "CREATE TABLE system(Percorso TEXT COLLATE NOCASE);"
    "INSERT INTO system VALUES ('C:\\Programmi\\Arvex\\');"
    "CREATE TABLE AZIENDE(ID_Azienda TEXT COLLATE NOCASE, Ragione_Sociale1 TEXT COLLATE NOCASE);"
    "INSERT INTO AZIENDE VALUES ('Azienda_1', 'Uno srl'), ('Azienda_3', 'Tre spa');"
    "CREATE TABLE ANAG_ART(CodArt TEXT COLLATE NOCASE, DescrArt TEXT COLLATE NOCASE,"
    " Giacenza1 REAL, giacenza2 REAL, CodIva TEXT, CostoStandard REAL, CostoMedio REAL,"
    " CostoUltimo REAL);"
    "INSERT INTO ANAG_ART VALUES ('B', 'bi', 5, 6, '22', 1, 2, 3), ('A', 'a', 7, 8, '10', 4, 5, 6);"
    "CREATE TABLE MOV_MAG(Progr_Mov_Mag INTEGER, DataMov DATE, oRAMov TIME,"
    " DEP TEXT COLLATE NOCASE, TipoMov TEXT COLLATE NOCASE, CodArt TEXT COLLATE NOCASE, Qta REAL);"
    "INSERT INTO MOV_MAG VALUES (1, '2023-01-01', '08:00:00', '01', 'CARICO', 'X', 10),"
    " (2, '2023-02-01', '09:00:00', '01', 'SCARICO', 'x', -3),"
    " (3, '2023-03-01', '10:00:00', '02', 'CARICO', 'X', 100);"
    "CREATE TABLE MOV_IVA(n INTEGER); INSERT INTO MOV_IVA VALUES (1), (2);"
    "CREATE TABLE MOV_PROVV(n INTEGER); INSERT INTO MOV_PROVV VALUES (1);"
    "CREATE TABLE MOV_TRASP(n INTEGER); INSERT INTO MOV_TRASP VALUES (1), (2), (3);"
    "CREATE TABLE SCADENZIARIO(n INTEGER, scadenza DATE);"
    "INSERT INTO SCADENZIARIO VALUES (1, '2023-06-30'), (2, '2023-12-30'), (3, '2023-12-31'),"
    " (4, '2024-01-15'), (5, NULL);"
    "CREATE TABLE CAUSALI(Tipo_Causale TEXT, Nome_Tabella_Archiviazione_dati_documento TEXT,"
    " Attivazione_causale BOOLEAN);"
    "INSERT INTO CAUSALI VALUES ('FT', 'FATTURE', -1), ('DDT', 'DDT', 0), ('OC', NULL, -1);"
    "CREATE TABLE T_X(n INTEGER); INSERT INTO T_X VALUES (1), (2);"
    "CREATE TABLE C_X(n INTEGER); INSERT INTO C_X VALUES (1);"
    "CREATE TABLE CONTATORI(Progr_Mov_Mag INTEGER, Progr_mov_cont INTEGER);"
    "INSERT INTO CONTATORI VALUES (41, 7);"
    "CREATE TABLE MOV_CONT(progr_mov_cont INTEGER, ID_MOV_CONT TEXT, Data_Mov_Cont DATE,"
    " Totale_Mov_Cont REAL, Stato_PArtita TEXT, UltimoAggiornamento DATETIME);"
    "INSERT INTO MOV_CONT VALUES (1, 'M1', '2023-05-01', 100, NULL, NULL),"
    " (2, 'M2', '2023-05-02', 50, 'C', NULL), (3, 'M3', '2023-05-03', 25.5, NULL, NULL);";

class ArchiveStatementsTest : public testing::DbFixture {
 protected:
  // The archive must exist before conn_ opens it, and each test starts from a fresh copy of these
  // rows.
  void SetUp() override {
    make_archive("dati.mdb", kArchive);
    conn_.open(connection_string("dati.mdb"));
  }
  // Returns the number of rows the statement affected, as execute reports it.
  long long run(const char* jet) { return conn_.execute(jet); }
  // Reads the file with its own query rather than through conn_, so it shows only what has reached
  // the archive.
  std::string count(const char* table) {
    return scalar("dati.mdb", std::string("select count(*) from ") + table);
  }
  // Built from paths_ in the base fixture, which is constructed before this member.
  Connection conn_{paths_};
};

TEST_F(ArchiveStatementsTest, ReadsOfTheRun) {
  Recordset sys;
  sys.open("select * from system", conn_, CursorType::Keyset, LockType::ReadOnly,
           CommandKind::Text);
  sys.move_first();
  // The backslashes in the stored path come back unchanged.
  EXPECT_EQ(sys.field("Percorso").to_text(), "C:\\Programmi\\Arvex\\");

  Recordset az;
  az.open("select * from AZIENDE where ID_Azienda='Azienda_3'", conn_, CursorType::Keyset,
          LockType::ReadOnly, CommandKind::Text);
  EXPECT_EQ(az.record_count(), 1);
  EXPECT_EQ(az.field("Ragione_Sociale1").to_text(), "Tre spa");
}

TEST_F(ArchiveStatementsTest, PurgesOfTheInitialisation) {
  Transaction t(conn_);
  // The Jet form "delete * from" is accepted, and the count returned is the number of rows
  // removed.
  EXPECT_EQ(run("delete * from MOV_MAG"), 3);
  EXPECT_EQ(run("delete * from MOV_IVA"), 2);
  EXPECT_EQ(run("delete * from MOV_PROVV"), 1);
  EXPECT_EQ(run("delete * from MOV_TRASP"), 3);
  // Due before 31/12/2023 go; the 31st itself, later dates and no date stay.
  EXPECT_EQ(run("DELETE * From scadenziario WHERE scadenza<#12/31/2023#;"), 2);

  Recordset causali;
  // Rows stored as -1 match true and the one stored as 0 does not, so FT and OC are read; OC's
  // NULL table name comes back as Null, not as empty text.
  causali.open(
      "select Tipo_Causale,Nome_Tabella_Archiviazione_dati_documento as tabella from CAUSALI "
      "where Attivazione_causale=true",
      conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  causali.move_first();
  std::vector<std::string> stems;
  for (; !causali.eof(); causali.move_next()) {
    const Variant v = causali.field("tabella");
    stems.push_back(v.is_null() ? "<null>" : v.to_text());
  }
  EXPECT_EQ(stems, (std::vector<std::string>{"FATTURE", "<null>"}));
  EXPECT_EQ(run("delete * from T_X"), 2);
  EXPECT_EQ(run("delete * from C_X"), 1);

  Recordset counters;
  // CommandKind::Table opens the whole table by its name, not by a query.
  counters.open("CONTATORI", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
  counters.move_first();
  counters.set_field("Progr_Mov_Mag", 0);
  counters.update();
  // All the purges and the counter reset are committed together; the checks that follow read the
  // file.
  t.commit();

  for (const char* table : {"MOV_MAG", "MOV_IVA", "MOV_PROVV", "MOV_TRASP", "T_X", "C_X"}) {
    EXPECT_EQ(count(table), "0") << table;
  }
  EXPECT_EQ(scalar("dati.mdb", "select group_concat(n) from SCADENZIARIO"), "3,4,5");
  // Only Progr_Mov_Mag is reset; Progr_mov_cont keeps its 7.
  EXPECT_EQ(scalar("dati.mdb", "select Progr_Mov_Mag || '|' || Progr_mov_cont from CONTATORI"),
            "0|7");
}

TEST_F(ArchiveStatementsTest, StockRecomputation) {
  // The lower-case column names match Giacenza1 and Giacenza2, and both articles are updated.
  EXPECT_EQ(run("update anag_Art set giacenza1=0,giacenza2=0"), 2);
  // The columns are REAL, so the zero sum reads back as "0.0".
  EXPECT_EQ(scalar("dati.mdb", "select sum(Giacenza1) + sum(Giacenza2) from ANAG_ART"), "0.0");

  Recordset arts;
  arts.open("select * from ANAG_ART order by CodArt", conn_, CursorType::Static, LockType::ReadOnly,
            CommandKind::Text);
  // A static cursor knows its count, and the order by puts A first.
  EXPECT_EQ(arts.record_count(), 2);
  EXPECT_EQ(arts.field("CodArt").to_text(), "A");

  Recordset anag;
  anag.open("ANAG_ART", conn_, CursorType::Static, LockType::Pessimistic, CommandKind::Table);
  for (const char* dep : {"01", "02", "03"}) {
    Recordset sum;
    sum.open(std::string("select sum(Qta) as QtaRecuperata from MOV_MAG where "
                         "(MOV_MAG.CodArt='X' and MOV_MAG.Dep ='") +
                 dep + "')",
             conn_, CursorType::ForwardOnly, LockType::ReadOnly, CommandKind::Text);
    // A forward-only cursor reports -1 because its count is not known.
    EXPECT_EQ(sum.record_count(), -1);
    const Variant q = sum.field("QtaRecuperata");
    // Depot 03 has no movements, so the sum is Null and no stock is written.
    if (std::string(dep) == "03") {
      EXPECT_TRUE(q.is_null());
      continue;
    }
    // Walks the table recordset from the top to find article B before each update.
    for (anag.move_first(); !anag.eof() && anag.field("CodArt").to_text() != "B";) {
      anag.move_next();
    }
    ASSERT_FALSE(anag.eof());
    // Depot 01 sums 10 and -3, the 'x' row matching 'X' through NOCASE, giving 7 in Giacenza1;
    // depot 02 gives 100 in giacenza2; B's row reads back as "7.0|100.0".
    anag.set_field(std::string(dep) == "01" ? "Giacenza1" : "giacenza2", q);
    anag.update();
  }
  EXPECT_EQ(
      scalar("dati.mdb", "select Giacenza1 || '|' || Giacenza2 from ANAG_ART where CodArt='B'"),
      "7.0|100.0");
}

TEST_F(ArchiveStatementsTest, OpeningStockMovements) {
  Recordset guard;
  guard.open("select TOP 1 TipoMov from MOV_MAG where TipoMov='RIAPERTURA'", conn_,
             CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  // There is no opening movement yet, so the guard finds nothing.
  EXPECT_EQ(guard.record_count(), 0);
  Recordset any;
  any.open("select TOP 1 TipoMov from MOV_MAG where TipoMov='CARICO'", conn_, CursorType::Keyset,
           LockType::ReadOnly, CommandKind::Text);
  EXPECT_EQ(any.record_count(), 1);

  Recordset counter;
  counter.open("select progr_mov_mag from Contatori", conn_, CursorType::Keyset,
               LockType::Optimistic, CommandKind::Text);
  Recordset arts;
  arts.open(
      "select codart,Giacenza1,Giacenza2,CodIva,CostoStandard,CostoMedio,CostoUltimo from ANAG_ART",
      conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  for (; !arts.eof(); arts.move_next()) {
    // The counter starts at 41 and each article takes the next value, so B gets 42 and A gets 43.
    const double next = counter.field("Progr_Mov_Mag").to_number() + 1;
    counter.set_field("progr_mov_mag", next);
    counter.update();
    Recordset mov;
    mov.open("MOV_MAG", conn_, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
    mov.add_new();
    mov.set_field("Progr_Mov_Mag", next);
    // The date text is read month first and stored as 2024-01-01.
    mov.set_field("DataMov", "01/01/2024");
    mov.set_field("TipoMov", "RIAPERTURA");
    mov.set_field("CodArt", arts.field("CodArt"));
    // The quantity is each article's Giacenza1: 5 for B and 7 for A, in table order.
    mov.set_field("Qta", arts.field("Giacenza1"));
    mov.update();
  }
  EXPECT_EQ(scalar("dati.mdb", "select Progr_Mov_Mag from CONTATORI"), "43");
  EXPECT_EQ(scalar("dati.mdb",
                   "select group_concat(CodArt || ':' || Qta || ':' || DataMov || ':' || "
                   "Progr_Mov_Mag) from MOV_MAG where TipoMov='RIAPERTURA'"),
            "B:5.0:2024-01-01:42,A:7.0:2024-01-01:43");
}

TEST_F(ArchiveStatementsTest, AccountingMovementsAndOpenItems) {
  Recordset total;
  total.open("select sum(totale_mov_cont) as totale from MOV_CONT where stato_partita  is null",
             conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  // The open items are M1 at 100 and M3 at 25.5, which sum to 125.5.
  EXPECT_EQ(total.field("totale"), Variant(125.5));

  Recordset open_items;
  open_items.open("select * from MOV_CONT where stato_partita  is null", conn_, CursorType::Keyset,
                  LockType::ReadOnly, CommandKind::Text);
  open_items.move_first();
  std::vector<std::string> ids;
  for (; !open_items.eof(); open_items.move_next()) {
    ids.push_back(open_items.field("ID_MOV_CONT").to_text());
    EXPECT_EQ(open_items.field("Data_Mov_Cont").date()->year, 2023);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"M1", "M3"}));

  Recordset movs;
  movs.open("select * from MOV_CONT", conn_, CursorType::Keyset, LockType::Pessimistic,
            CommandKind::Text);
  Recordset counter;
  counter.open("select Progr_mov_cont from CONTATORI", conn_, CursorType::Keyset,
               LockType::Pessimistic, CommandKind::Text);
  counter.move_first();
  // The counter holds 7, so the new movement is number 8.
  const double n = counter.field("progr_mov_cont").to_number() + 1;
  movs.add_new();
  movs.set_field("progr_mov_cont", n);
  movs.set_field("ID_MOV_CONT", "M8");
  // "02/01/2024" is read month first and stored as 2024-01-02, as the check below shows.
  movs.set_field("Data_Mov_Cont", "02/01/2024");
  movs.set_field("UltimoAggiornamento", "02/01/2024 12:34:56");
  movs.set_field("Totale_Mov_Cont", 10);
  movs.update();
  counter.set_field("Progr_mov_cont", n);
  counter.update();
  EXPECT_EQ(movs.rows_fetched(), 0);
  EXPECT_EQ(scalar("dati.mdb",
                   "select progr_mov_cont || '|' || Data_Mov_Cont || '|' || UltimoAggiornamento "
                   "from MOV_CONT where ID_MOV_CONT='M8'"),
            "8|2024-01-02|2024-01-02 12:34:56");
  // The counter update reached the file as well as the new row.
  EXPECT_EQ(scalar("dati.mdb", "select Progr_mov_cont from CONTATORI"), "8");

  // With no open item left, the sum is one row holding Null.
  conn_.execute("update MOV_CONT set Stato_Partita='C'");
  Recordset none;
  none.open("select sum(totale_mov_cont) as totale from MOV_CONT where stato_partita  is null",
            conn_, CursorType::Keyset, LockType::ReadOnly, CommandKind::Text);
  // A sum over no rows still gives one row.
  EXPECT_EQ(none.record_count(), 1);
  EXPECT_TRUE(none.field("totale").is_null());
  Recordset empty;
  empty.open("select * from MOV_CONT where stato_partita  is null", conn_, CursorType::Keyset,
             LockType::ReadOnly, CommandKind::Text);
  // Moving to the first row of an empty result raises the no-current-row error rather than leaving
  // eof set.
  EXPECT_EQ(testing::error_of([&] { empty.move_first(); }).number(), err::kNoCurrentRow);
}

}  // namespace
}  // namespace riapri::platform::db
