/*
 * Tests initialise_new_year on company 1's new-year archive, which the fixture copies from the
 * closing year before each test. Success cases check which tables are emptied, which schedule rows
 * stay and which CONTATORI counters return to zero. Failure cases check that one message naming
 * INIZIALIZZAZIONE_FILE is shown and that a fingerprint of the archive is unchanged. Table-driven
 * cases call afresh before each setup, so no case sees another's changes. The archive is read and
 * altered through ArchiveSql, opened anew for each query.
 */
#include "archive/initialisation.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "platform/os/stop_request.h"
#include "support/archive_sql.h"

namespace riapri::archive {
namespace {

using test::ArchiveSql;
using testing::ArchiveFixture;

// Company 1's new-year archive, copied from the closing year and changed by
// each case's set-up statements.
class Initialisation : public ::testing::Test {
 protected:
  // Copying in the constructor gives run() an archive to initialise, while the closing-year
  // archive stays as the untouched reference.
  Initialisation() { f.copy_to_new_year(1); }

  ArchiveSql sql() { return ArchiveSql(f.year_folder_new(1) / "dati.mdb"); }

  // A new copy of the closing-year folder and a clean window state.
  void afresh() {
    // The old folder is removed first, so the copy does not meet the previous case's files;
    // clearing the messages lets each case count only its own.
    std::filesystem::remove_all(f.year_folder_new(1));
    f.copy_to_new_year(1);
    f.shell.messages.clear();
  }
  bool run() { return initialise_new_year(f.context(), 1, f.observer()); }

  // A fingerprint of everything the initialisation may change.
  std::vector<long long> fingerprint() {
    // Each table's row count, or -1 when the table is absent, so dropping a table changes the
    // fingerprint differently from emptying it; when CONTATORI exists, the sum of three of its
    // counters is added, which any reset would change.
    auto s = sql();
    const auto has = [&s](const char* t) {
      return s.integer(std::string("select count(*) from sqlite_master where name='") + t + "'") >
             0;
    };
    std::vector<long long> out;
    for (const char* t :
         {"MOV_MAG", "MOV_IVA", "MOV_PROVV", "MOV_TRASP", "SCADENZIARIO", "T_FATTURE", "C_FATTURE",
          "T_DDT", "C_DDT", "MOV_CONT", "CAUSALI", "CONTATORI"}) {
      out.push_back(has(t) ? s.count(t) : -1);
    }
    if (has("CONTATORI")) {
      out.push_back(
          s.integer("select sum(Progr_Fatture + Progr_Mov_Mag + Progr_1) from CONTATORI"));
    }
    return out;
  }

  ArchiveFixture f;
};

TEST_F(Initialisation, PurgesMovementsScheduleAndActiveDocumentsAndResetsCounters) {
  // Values read before the run that it must leave alone: the accounting movements, their counter,
  // and the row count shared by the tables that are kept.
  const long long mov_cont = sql().count("MOV_CONT");
  const long long progr_mov_cont = sql().integer("select Progr_mov_cont from CONTATORI");
  const long long kept_rows = sql().count("T_DISTINTA_BASE");
  ASSERT_GT(kept_rows, 0);

  EXPECT_TRUE(run());

  EXPECT_TRUE(f.shell.messages.empty());
  auto s = sql();
  for (const char* t : {"MOV_MAG", "MOV_IVA", "MOV_PROVV", "MOV_TRASP", "T_FATTURE", "C_FATTURE",
                        "T_DDT", "C_DDT"}) {
    EXPECT_EQ(s.count(t), 0) << t;
  }
  for (const char* t : {"T_DISTINTA_BASE", "C_DISTINTA_BASE", "T_LISTINO_AUTO_1",
                        "C_ORDINE_CLIENTE", "T_PREVENTIVI", "C_PREVENTIVI"}) {
    EXPECT_EQ(s.count(t), kept_rows) << t;  // kept names and the inactive type
  }
  // Due on 30 December: gone; on 31 December, later, or without a date: kept.
  EXPECT_EQ(s.integer("select count(*) from SCADENZIARIO where scadenza < '2023-12-31'"), 0);
  EXPECT_EQ(s.integer("select count(*) from SCADENZIARIO where scadenza = '2023-12-31'"), 1);
  EXPECT_EQ(s.integer("select count(*) from SCADENZIARIO where scadenza is null"), 1);
  EXPECT_EQ(s.integer("select count(*) from SCADENZIARIO where scadenza = '2024-01-01'"), 1);
  // Each name from reset_counter_names must read 0 afterwards, and there must be exactly 32 of
  // them; Progr_mov_cont keeps its earlier value.
  for (const auto& name : reset_counter_names()) {
    EXPECT_EQ(s.integer("select " + name + " from CONTATORI"), 0) << name;
  }
  EXPECT_EQ(reset_counter_names().size(), 32u);
  EXPECT_EQ(s.integer("select Progr_mov_cont from CONTATORI"), progr_mov_cont);
  EXPECT_EQ(s.count("MOV_CONT"), mov_cont);
  // Two steps are logged, in order: initialising the archive, then resetting the counters.
  EXPECT_EQ(f.form->events().lines(),
            (std::vector<std::string>{"sto inizializzando il nuovo archivio...",
                                      "sto resettando i progressivi..."}));
  // The closing-year archive is not touched.
  EXPECT_GT(ArchiveSql(f.archive(1, 2023)).count("MOV_MAG"), 0);
}

// Each case starts from a fresh copy and applies its setup. The run must then succeed with no
// message and leave the check query at 0, so a missing table, a type with no tables or two types
// naming the same tables is passed over rather than failing.
TEST_F(Initialisation, CasesThatComplete) {
  struct Case {
    const char* name;
    const char* setup;
    const char* check;  // must give 0 afterwards
  } cases[] = {
      {"no MOV_PROVV", "drop table MOV_PROVV", "select count(*) from MOV_MAG"},
      {"no SCADENZIARIO", "drop table SCADENZIARIO", "select count(*) from MOV_TRASP"},
      {"lower-case distinta_base is purged",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='distinta_base' "
       "where Tipo_Causale='DB'",
       "select count(*) from T_DISTINTA_BASE"},
      {"T_ without its C_", "drop table C_FATTURE", "select count(*) from T_FATTURE"},
      {"two types naming the same tables", "insert into CAUSALI values('F2','DDT',-1)",
       "select count(*) from C_DDT"},
      {"a type whose tables are missing", "insert into CAUSALI values('XX','NESSUNA',-1)",
       "select count(*) from T_DDT"},
      // Names Jet takes as plain identifiers: Windows-1252 letters, accented
      // ones matched without regard to case, and trailing blanks dropped.
      {"an accented name",
       "create table \"T_RICEVUTE_CITTÀ\"(x); create table \"C_RICEVUTE_CITTÀ\"(x);"
       "insert into \"T_RICEVUTE_CITTÀ\" values(1); insert into \"C_RICEVUTE_CITTÀ\" values(1);"
       "insert into CAUSALI values('RC','RICEVUTE_CITTÀ',-1)",
       "select (select count(*) from \"T_RICEVUTE_CITTÀ\") + "
       "(select count(*) from \"C_RICEVUTE_CITTÀ\")"},
      {"an accented name in other capitals",
       "create table \"T_RICEVUTE_CITTÀ\"(x); insert into \"T_RICEVUTE_CITTÀ\" values(1);"
       "insert into CAUSALI values('RC','ricevute_città',-1)",
       "select count(*) from \"T_RICEVUTE_CITTÀ\""},
      {"every kind of Windows-1252 letter",
       "create table \"T_ÆØÅ_ŠŒŽŸƒ_ªºµ_ß9\"(x); insert into \"T_ÆØÅ_ŠŒŽŸƒ_ªºµ_ß9\" values(1);"
       "insert into CAUSALI values('RC','ÆØÅ_ŠŒŽŸƒ_ªºµ_ß9',-1)",
       "select count(*) from \"T_ÆØÅ_ŠŒŽŸƒ_ªºµ_ß9\""},
      {"trailing blanks",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE  ' "
       "where Nome_Tabella_Archiviazione_dati_documento='FATTURE'",
       "select (select count(*) from T_FATTURE) + (select count(*) from C_FATTURE)"},
      {"several CONTATORI rows: the first one only",
       "insert into CONTATORI(Progr_Fatture, Progr_Mov_Mag) values(99, 98)",
       "select count(*) from CONTATORI where Progr_Fatture <> 0 and rowid = "
       "(select min(rowid) from CONTATORI)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    sql().exec(c.setup);

    EXPECT_TRUE(run());

    EXPECT_TRUE(f.shell.messages.empty());
    // For every case except the last, 0 means the named tables were emptied; in the last, it means
    // the first CONTATORI row's Progr_Fatture was reset.
    EXPECT_EQ(sql().integer(c.check), 0);
  }
  // The second CONTATORI row of the last case kept its values.
  EXPECT_EQ(sql().integer("select Progr_Mov_Mag from CONTATORI where Progr_Fatture = 99"), 98);
}

// Every failure leaves the archive exactly as copied: one transaction.
TEST_F(Initialisation, CasesThatFailCommitNothing) {
  // Each setup must make the run fail: a table name with a quote, apostrophe, space, leading
  // blank, hyphen or sign that is no Windows-1252 letter, a missing CAUSALI or CONTATORI, an empty
  // CONTATORI, a missing Progr_20 column, or no active type.
  struct Case {
    const char* name;
    const char* setup;
  } cases[] = {
      {"no active document type", "update CAUSALI set Attivazione_causale=0"},
      {"no CAUSALI", "drop table CAUSALI"},
      {"CONTATORI without Progr_20", "alter table CONTATORI drop column Progr_20"},
      {"empty CONTATORI", "delete from CONTATORI"},
      {"no CONTATORI", "drop table CONTATORI"},
      {"a table name with a quote and a statement",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento="
       "'X\"; drop table MOV_CONT; --' where Tipo_Causale='DDT'"},
      {"a table name with an apostrophe",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='L''X' "
       "where Tipo_Causale='DDT'"},
      {"a table name with a space",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE X' "
       "where Tipo_Causale='DDT'"},
      {"a leading blank",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento=' FATTURE' "
       "where Tipo_Causale='DDT'"},
      {"a sign of Windows-1252 that is no letter",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE×2' "
       "where Tipo_Causale='DDT'"},
      {"the euro sign",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE€' "
       "where Tipo_Causale='DDT'"},
      {"a letter outside Windows-1252",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE_Ł' "
       "where Tipo_Causale='DDT'"},
      {"a hyphen",
       "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento='FATTURE-X' "
       "where Tipo_Causale='DDT'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    afresh();
    sql().exec(c.setup);
    // Taken after the setup, so only changes made by the run itself would show as a difference.
    const auto before = fingerprint();

    EXPECT_FALSE(run());

    ASSERT_EQ(f.shell.messages.size(), 1u);
    const auto& m = f.shell.messages[0];
    // The single message must begin with Error, name INIZIALIZZAZIONE_FILE and carry no icon.
    EXPECT_EQ(m.text.rfind("Error ", 0), 0u);
    EXPECT_NE(m.text.find(") in procedure INIZIALIZZAZIONE_FILE of Form frmRiapri"),
              std::string::npos);
    EXPECT_EQ(m.icon, window::Icon::None);
    EXPECT_EQ(fingerprint(), before);
  }
}

// With the new-year folder gone, the run fails with one message naming the procedure, and the
// progress label stays at the first step in upper case.
TEST_F(Initialisation, MissingNewYearArchiveIsReported) {
  std::filesystem::remove_all(f.year_folder_new(1));
  EXPECT_FALSE(run());
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find("INIZIALIZZAZIONE_FILE"), std::string::npos);
  EXPECT_EQ(f.form->progress(), "STO INIZIALIZZANDO IL NUOVO ARCHIVIO...");
}

// An archive another program holds is never initialised: error 70 naming
// it, nothing changed. The product's lock file stands for the holder here;
// the probe's other holders are the file-system layer's tests.
TEST_F(Initialisation, AnArchiveInUseIsNotInitialised) {
  const auto before = fingerprint();
  // The lock file is written beside the new-year archive before the run, so the archive counts as
  // held when the run starts.
  std::ofstream(f.year_folder_new(1) / "Dati.Ldb") << std::string(64, '\0');

  EXPECT_FALSE(run());

  ASSERT_EQ(f.shell.messages.size(), 1u);
  // The message starts with error 70's permission-denied text, then names the archive's path, the
  // in-use reason and the procedure.
  EXPECT_EQ(f.shell.messages[0].text.rfind("Error 70 (Permission denied: '", 0), 0)
      << f.shell.messages[0].text;
  EXPECT_NE(f.shell.messages[0].text.find("\\dati.mdb' is in use (opened in the product)) in "
                                          "procedure INIZIALIZZAZIONE_FILE of Form frmRiapri"),
            std::string::npos)
      << f.shell.messages[0].text;
  EXPECT_EQ(fingerprint(), before);
}

// A stop requested while the purge is in flight rolls it all back and
// leaves the procedure's own failure path to the run.
TEST_F(Initialisation, AStopRequestedMeanwhileRollsThePurgeBack) {
  const auto before = fingerprint();
  // The stop is requested before the run, so it takes effect inside the purge; the run must throw
  // Interrupted carrying that signal rather than return.
  platform::os::request_stop(SIGTERM);
  try {
    run();
    ADD_FAILURE() << "the purge was committed";
  } catch (const platform::os::Interrupted& i) {
    EXPECT_EQ(i.signal, SIGTERM);
  }
  // Called with 0 once the throw has been seen, before the archive is read back; no message was
  // shown and the fingerprint is unchanged.
  platform::os::request_stop(0);
  EXPECT_TRUE(f.shell.messages.empty());
  EXPECT_EQ(fingerprint(), before);
}

}  // namespace
}  // namespace riapri::archive
