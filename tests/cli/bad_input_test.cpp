// Bad input met by the rollover run and the carry-over operations: each case
// spoils a generated installation one way, runs the work once with the
// window's scripted shell and once from the command line, and checks that
// the person is told (a message naming what happened) and that no
// closing-year archive changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/initialisation.h"
#include "cli/program.h"
#include "layout/installation_layout.h"
#include "platform/os/error.h"
#include "run/installation.h"
#include "run/rollover.h"
#include "session/exit_status.h"
#include "support/archive_sql.h"
#include "support/rollover_fixture.h"
#include "window/carry_over_adapter.h"
#include "window/rollover_adapter.h"

namespace riapri::cli {
namespace {

namespace fs = std::filesystem;
using session::kExitErrors;
using session::kExitStopped;
using test::ArchiveSql;
using test::RolloverFixture;

enum class Work { Run, OpeningStock, OpenItems };

constexpr const char* kGeneral = "ERRORE GENERALE, contattare l'assistenza!";
constexpr const char* kNotDone = " NON eseguita";
constexpr const char* kStock = "in procedure CREAZIONE_MOVIMENTI_MAGAZZINO of Form frmRiapri";
constexpr const char* kItems = "in procedure CREAZIONI_MOVIMENTI_CONTABILI of Form frmRiapri";
constexpr const char* kRunDone = "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE";
constexpr const char* kRunErrors = "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI";
// A closing-year archive the run cannot use: its company is passed over
// before any copy, the others reopened.
constexpr const char* kPassedOver =
    "non riaperta: l'archivio dell'esercizio 2023 non è utilizzabile (";
constexpr const char* kNothingToReopen = "no company can be reopened: company 1 ";

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

fs::path system_db(const RolloverFixture& f) {
  return f.host("C:\\Programmi\\Arvex\\Dati\\system\\arvexbase.mdb");
}
fs::path system_mdw(const RolloverFixture& f) {
  return f.host("c:\\programmi\\arvex\\dati\\system\\system.mdw");
}
fs::path company_mdw(const RolloverFixture& f) { return f.host(f.installation.percorso_mdw); }

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct Case {
  const char* name;
  Work work;
  // Spoils the installation; for the operations it runs after a clean
  // rollover, so the new-year archives exist.
  std::function<void(RolloverFixture&)> spoil;
  int status;           // exit status of the command line
  const char* message;  // part of a message that tells what happened
  bool server = false;  // the source SERVER instead of LOCAL
};

// The closing-year archives, the system database and the workgroup files.
std::map<fs::path, std::string> closing_state(const RolloverFixture& f) {
  std::map<fs::path, std::string> files;
  for (const fs::path& p :
       {f.archive(1, 2023), f.archive(3, 2023), system_db(f), system_mdw(f), company_mdw(f)}) {
    if (fs::exists(p)) files[p] = bytes(p);
  }
  return files;
}

void open_new_year(RolloverFixture& f) {
  window::ScriptedShell shell;
  auto& form = f.load();
  ASSERT_EQ(window::run_rollover(form, shell).outcome, run::Outcome::Done);
}

constexpr int kNotSettled = -1;

// The work with the window's scripted shell; returns the exit status the
// command line would give, or kNotSettled.
int with_window_shell(RolloverFixture& f, const Case& c) {
  const Work work = c.work;
  auto& form = f.load();
  if (c.server) {
    form.cmbSorgente_index = 1;
    form.cmbSorgente.caption = "SERVER";
  }
  if (work == Work::Run) return session::exit_status(window::run_rollover(form, f.shell).outcome);
  // The installation paths come from the system database, as the window's
  // run settles them; when that fails the operation never starts (the
  // command line's general message is checked on its side).
  try {
    window::settle_installation(form);
  } catch (const std::exception&) {
    return kNotSettled;
  }
  try {
    return work == Work::OpeningStock
               ? session::exit_status(window::run_opening_stock(form, f.shell, 1))
               : session::exit_status(window::run_open_items(form, f.shell, 1, false));
  } catch (const window::ProgramEnd& end) {
    return end.status;
  }
}

int with_command_line(RolloverFixture& f, const Case& c, std::string& out) {
  const Work work = c.work;
  const fs::path config = f.dir.path() / "riapri.conf";
  std::ofstream(config) << "jet_user = " << f.settings.jet_user
                        << "\njet_password = " << f.settings.jet_password << "\n";
  std::vector<std::string> args;
  if (work == Work::Run) {
    args = {"run", "--yes"};
  } else {
    args = {work == Work::OpeningStock ? "opening-stock" : "open-items", "--company", "1"};
  }
  if (c.server) args.insert(args.end(), {"--source", "SERVER"});
  args.insert(args.end(),
              {"--drive", "C=" + (f.dir.path() / "drive_c").string(), "--config", config.string()});
  std::ostringstream o, e;
  std::istringstream in;
  const int status = program_main(args, {o, e, in, false, &f.clock, nullptr, f.busy_timeout_ms});
  out = o.str() + e.str();
  return status;
}

// Connections of other writers, held while one case runs.
std::vector<std::unique_ptr<ArchiveSql>> held;

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  {
    RolloverFixture f;
    if (c.work != Work::Run) open_new_year(f);
    c.spoil(f);
    const auto before = closing_state(f);
    const int status = with_window_shell(f, c);
    // What the window showed: its message boxes and its event list.
    std::string all;
    for (const auto& m : f.shell.messages) all += m.text + "\n";
    for (const auto& line : f.form->events().lines()) all += line + "\n";
    if (status == kNotSettled) {
      EXPECT_TRUE(c.status == kExitStopped && std::string_view(c.message) == kGeneral)
          << "the installation paths could not be settled";
    } else {
      EXPECT_EQ(status, c.status) << "window shell";
      EXPECT_NE(all.find(c.message), std::string::npos) << "window shell:\n" << all;
    }
    EXPECT_TRUE(closing_state(f) == before) << "window shell: a closing-year file changed";
    EXPECT_EQ(all.find(f.settings.jet_password), std::string::npos);
    held.clear();
  }
  {
    RolloverFixture f;
    if (c.work != Work::Run) open_new_year(f);
    c.spoil(f);
    const auto before = closing_state(f);
    const fs::path written = f.archive(1, 2024);
    const std::string written_before = c.work == Work::Run ? "" : bytes(written);
    std::string out;
    const int status = with_command_line(f, c, out);
    // A carry-over that failed and left its archive byte for byte as it was
    // did nothing: stopped, and it names the company, years and archives.
    const bool failed_op = c.work != Work::Run && c.status == kExitErrors;
    const bool nothing = failed_op && bytes(written) == written_before;
    EXPECT_EQ(status, nothing ? kExitStopped : c.status) << "command line:\n" << out;
    if (failed_op) {
      EXPECT_NE(out.find(nothing ? ": company 1: stopped by an error, nothing was changed; "
                                 : ": company 1: done, but a step reported an error; "),
                std::string::npos)
          << out;
    }
    if (failed_op && !c.server) {  // with SERVER the archives are where Percorso says
      EXPECT_NE(out.find("; new year 2024: " + written.string()), std::string::npos) << out;
      EXPECT_NE(out.find("; closing year 2023: " + f.archive(1, 2023).string()), std::string::npos)
          << out;
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << "command line output:\n" << out;
    // The general message names no cause: the command line adds it.
    if (std::string_view(c.message) == kGeneral) {
      EXPECT_NE(out.find(c.work == Work::Run ? "\nriapri run: " : "\nriapri: "), std::string::npos)
          << "command line output:\n"
          << out;
    }
    EXPECT_TRUE(closing_state(f) == before) << "command line: a closing-year file changed";
    EXPECT_EQ(out.find(f.settings.jet_password), std::string::npos);
    held.clear();
  }
}

// Runs `sql` on company n's archive of `year`.
std::function<void(RolloverFixture&)> sql(int n, int year, std::string statement) {
  return [=](RolloverFixture& f) { ArchiveSql(f.archive(n, year)).exec(statement); };
}

TEST(BadInput, BrokenArchiveFiles) {
  const Case cases[] = {
      {"closing archive that is not SQLite", Work::Run,
       [](RolloverFixture& f) { write_file(f.archive(1, 2023), "Standard Jet DB\n not SQLite"); },
       1, kPassedOver},
      {"truncated closing archive", Work::Run,
       [](RolloverFixture& f) { fs::resize_file(f.archive(1, 2023), 3000); }, 1, kPassedOver},
      {"empty closing archive", Work::Run,
       [](RolloverFixture& f) { fs::resize_file(f.archive(3, 2023), 0); }, 1, kPassedOver},
      {"new archive that is not SQLite, opening stock", Work::OpeningStock,
       [](RolloverFixture& f) { write_file(f.archive(1, 2024), "garbage"); }, 1, kStock},
      {"truncated new archive, open items", Work::OpenItems,
       [](RolloverFixture& f) { fs::resize_file(f.archive(1, 2024), 4096); }, 1, kItems},
      {"closing archive that is not SQLite, open items", Work::OpenItems,
       [](RolloverFixture& f) { write_file(f.archive(1, 2023), "garbage"); }, 1, kItems},
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, MissingTables) {
  const Case cases[] = {
      {"no AZIENDE", Work::Run, sql(1, 2023, "drop table AZIENDE"), 1, kPassedOver},
      {"no CAUSALI", Work::Run, sql(1, 2023, "drop table CAUSALI"), 1, kPassedOver},
      {"no CONTATORI", Work::Run, sql(3, 2023, "drop table CONTATORI"), 1, kPassedOver},
      {"no MOV_MAG is passed over", Work::Run, sql(1, 2023, "drop table MOV_MAG"), 0, kRunDone},
      {"no system table", Work::Run,
       [](RolloverFixture& f) { ArchiveSql(system_db(f)).exec("drop table system"); }, 2, kGeneral},
      {"no ANAG_ART in the closing year", Work::OpeningStock, sql(1, 2023, "drop table ANAG_ART"),
       1, kStock},
      {"no MOV_MAG in the new year", Work::OpeningStock, sql(1, 2024, "drop table MOV_MAG"), 1,
       kStock},
      {"no Contatori in the new year", Work::OpeningStock, sql(1, 2024, "drop table CONTATORI"), 1,
       kStock},
      {"no ANAG_ART in the new year", Work::OpeningStock, sql(1, 2024, "drop table ANAG_ART"), 1,
       kStock},
      {"no MOV_CONT in the closing year", Work::OpenItems, sql(1, 2023, "drop table MOV_CONT"), 1,
       kItems},
      {"no MOV_CONT in the new year", Work::OpenItems, sql(1, 2024, "drop table MOV_CONT"), 1,
       kItems},
      // The counter is read once, before any item: the carry-over fails, not each item.
      {"no CONTATORI in the new year", Work::OpenItems, sql(1, 2024, "drop table CONTATORI"), 1,
       kItems},
      {"no system table, operation", Work::OpenItems,
       [](RolloverFixture& f) { ArchiveSql(system_db(f)).exec("drop table system"); }, 2, kGeneral},
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, NullValues) {
  std::string counters;
  for (const std::string& name : archive::reset_counter_names()) {
    counters += (counters.empty() ? "" : ", ") + name + " = NULL";
  }
  const Case cases[] = {
      {"Null company name", Work::Run, sql(1, 2023, "update AZIENDE set Ragione_Sociale1 = NULL"),
       1, kPassedOver},
      {"Null company key", Work::Run, sql(3, 2023, "update AZIENDE set ID_Azienda = NULL"), 1,
       kPassedOver},
      {"Null document table names", Work::Run,
       sql(1, 2023, "update CAUSALI set Nome_Tabella_Archiviazione_dati_documento = NULL"), 0,
       kRunDone},
      {"Null activation flags: no active type", Work::Run,
       sql(1, 2023, "update CAUSALI set Attivazione_causale = NULL, Tipo_Causale = NULL"), 1,
       kPassedOver},
      {"Null counters", Work::Run, sql(1, 2023, "update CONTATORI set " + counters), 0, kRunDone},
      {"Null due dates", Work::Run, sql(1, 2023, "update SCADENZIARIO set scadenza = NULL"), 0,
       kRunDone},
      {"Null Percorso with LOCAL", Work::Run,
       [](RolloverFixture& f) {
         ArchiveSql(system_db(f)).exec("update system set Percorso = NULL");
       },
       0, kRunDone},
      {"Null article columns of the closing year", Work::OpeningStock,
       sql(1, 2023,
           "update ANAG_ART set CodIva = NULL, CostoStandard = NULL, CostoMedio = NULL, "
           "CostoUltimo = NULL where rowid % 2 = 0;"
           "update ANAG_ART set Giacenza1 = NULL, Giacenza2 = NULL where rowid % 3 = 0;"
           "update ANAG_ART set CodArt = NULL where rowid = 1"),
       0, "riapertura magazzino  completata!"},
      {"Null article code in the new year", Work::OpeningStock,
       sql(1, 2024, "update ANAG_ART set CodArt = NULL where rowid = 2"), 1, kStock},
      {"Null descriptions in the new year", Work::OpeningStock,
       sql(1, 2024, "update ANAG_ART set DescrArt = NULL"), 0, "riapertura magazzino  completata!"},
      // A counter without a value numbers no movement: refused, named.
      {"Null warehouse movement counter", Work::OpeningStock,
       sql(1, 2024, "update CONTATORI set Progr_Mov_Mag = NULL"), 1,
       "the counter Progr_Mov_Mag of CONTATORI holds no value"},
      {"Null accounting counter", Work::OpenItems,
       sql(1, 2024, "update CONTATORI set Progr_mov_cont = NULL"), 1,
       "the counter Progr_mov_cont of CONTATORI holds no value"},
      {"Null document numbers of open items", Work::OpenItems,
       sql(1, 2023, "update MOV_CONT set Numero_Documento = NULL where Stato_Partita is null"), 1,
       "GENERO_MOVIMENTO_CONTABILE"},
      {"Null in every other column of open items", Work::OpenItems,
       sql(1, 2023,
           "update MOV_CONT set Data_Mov_Cont = NULL, TipoCliFor = NULL, CodCliFor = NULL, "
           "Tipo_Documento = NULL, ID_Generico = NULL, Descrizione_Operazione = NULL, Dep = NULL, "
           "Imponibile_Mov_Cont = NULL, Imposta_Mov_Cont = NULL, Sezione = NULL, "
           "ID_PArtita = NULL, CodAgente = NULL, Tipo_Mov = NULL, Giorni_Scadenza = NULL "
           "where Stato_Partita is null"),
       0, "ripristino movimento contabili completati..."},
      {"Null totals of open items", Work::OpenItems,
       sql(1, 2023, "update MOV_CONT set Totale_Mov_Cont = NULL where Stato_Partita is null"), 1,
       kItems},
  };
  for (const Case& c : cases) check(c);
}

TEST(BadInput, HostileTexts) {
  const char* kOddName = "Ditta d'Amico «Łódź» & Παπαδόπουλος 🚚; drop table AZIENDE --";
  const Case cases[] = {
      {"document table names with quotes, semicolons and spaces", Work::Run,
       sql(1, 2023,
           "insert into CAUSALI(Tipo_Causale, Nome_Tabella_Archiviazione_dati_documento, "
           "Attivazione_causale) values ('X1', 'FATTURE'' ; delete from ANAG_ART; --', -1),"
           " ('X2', 'BOLLE\"] ; drop table MOV_CONT', -1), ('X3', 'DOC UMENTI', -1)"),
       1, "(the document types of causali cannot be read (invalid document table name"},
      {"document table naming another table", Work::Run,
       sql(1, 2023,
           "insert into CAUSALI(Tipo_Causale, Nome_Tabella_Archiviazione_dati_documento, "
           "Attivazione_causale) values ('X4', 'ANAG_ART', -1), ('X5', '', -1)"),
       0, kRunDone},
      {"company name beyond Windows-1252", Work::Run,
       sql(1, 2023,
           std::string("update AZIENDE set Ragione_Sociale1 = '") +
               "Ditta d''Amico «Łódź» & Παπαδόπουλος 🚚; drop table AZIENDE --'"),
       0, kOddName},
      {"article codes and descriptions with quotes and accents", Work::OpeningStock,
       [](RolloverFixture& f) {
         for (int year : {2023, 2024}) {
           ArchiveSql(f.archive(1, year))
               .exec(
                   "update ANAG_ART set CodArt = 'l''òrto '' or 1=1 --', DescrArt = "
                   "'Grès «Łódź» 🚚 d''autore' where rowid = 1");
         }
       },
       0, "ripristino in corso articolo: l'òrto ' or 1=1 --"},
  };
  for (const Case& c : cases) check(c);

  // A document table name that is not a plain name never becomes SQL.
  RolloverFixture f;
  sql(1, 2023,
      "insert into CAUSALI(Tipo_Causale, Nome_Tabella_Archiviazione_dati_documento, "
      "Attivazione_causale) values ('X1', 'X''; delete from ANAG_ART; --', -1)")(f);
  const long long articles = ArchiveSql(f.archive(1, 2023)).count("ANAG_ART");
  auto& form = f.load();
  window::run_rollover(form, f.shell);
  // The company is passed over before any copy; its archive is as it was.
  EXPECT_FALSE(fs::exists(f.archive(1, 2024)));
  EXPECT_EQ(ArchiveSql(f.archive(1, 2023)).count("ANAG_ART"), articles);
}

TEST(BadInput, SystemDatabaseAndWorkgroupFiles) {
  const auto percorso = [](const char* value) {
    return [=](RolloverFixture& f) {
      ArchiveSql(system_db(f)).exec(std::string("update system set Percorso = ") + value);
    };
  };
  const Case cases[] = {
      {"system database missing", Work::Run, [](RolloverFixture& f) { fs::remove(system_db(f)); },
       2, kGeneral},
      {"system workgroup file missing", Work::Run,
       [](RolloverFixture& f) { fs::remove(system_mdw(f)); }, 2, kGeneral},
      // No company's archive can be opened: the run stops before any copy.
      {"company workgroup file missing", Work::Run,
       [](RolloverFixture& f) { fs::remove(company_mdw(f)); }, 2, kNothingToReopen},
      {"company workgroup file corrupt", Work::Run,
       [](RolloverFixture& f) { write_file(company_mdw(f), "not a workgroup"); }, 2,
       kNothingToReopen},
      {"workgroup refusing the password", Work::Run,
       [](RolloverFixture& f) { f.settings.jet_password = "another-password"; }, 2, kGeneral},
      {"company workgroup missing, operation", Work::OpeningStock,
       [](RolloverFixture& f) { fs::remove(company_mdw(f)); }, 1, kStock},
      {"company workgroup corrupt, operation", Work::OpenItems,
       [](RolloverFixture& f) { write_file(company_mdw(f), "not a workgroup"); }, 1, kItems},
      {"SERVER with a Null Percorso", Work::Run, percorso("NULL"), 2, kGeneral, true},
      {"SERVER with an empty Percorso", Work::Run, percorso("''"), 2, kGeneral, true},
      {"SERVER with a relative Percorso", Work::Run, percorso("'Prodotto\\'"), 2, kGeneral, true},
      {"SERVER with a Percorso naming a missing folder", Work::Run,
       percorso("'C:\\Nowhere\\Prodotto\\'"), 2, kGeneral, true},
      {"SERVER with a Percorso on an unmapped drive", Work::OpenItems, percorso("'Q:\\Dati\\'"), 1,
       kItems, true},
  };
  for (const Case& c : cases) check(c);
}

// A disk that fills up during a copy, through a failing layer under it (the
// end-to-end test fills a real, small file system).
TEST(BadInput, DiskFullDuringTheCopies) {
  const platform::Error full(61, "Disk full");
  {
    RolloverFixture f;
    const auto before = closing_state(f);
    f.fs->before_copy = [&](std::string_view, std::string_view) { throw full; };
    auto& form = f.load();
    EXPECT_EQ(window::run_rollover(form, f.shell).outcome, run::Outcome::Stopped);
    ASSERT_GE(f.shell.messages.size(), 3u);
    EXPECT_EQ(f.shell.messages[1].text,
              "Error 61 (Disk full) in procedure COPIO_CARTELLA of Form frmRiapri");
    EXPECT_EQ(f.shell.messages[2].text,
              "Copia di salvataggio non riuscita: nessun archivio è stato modificato.");
    EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
    EXPECT_TRUE(closing_state(f) == before);
  }
  {
    RolloverFixture f;
    const auto before = closing_state(f);
    f.fs->before_copy = [&](std::string_view, std::string_view destination) {
      if (destination.ends_with("\\2024")) throw full;
    };
    auto& form = f.load();
    EXPECT_EQ(window::run_rollover(form, f.shell).outcome, run::Outcome::DoneWithErrors);
    std::string all;
    for (const auto& m : f.shell.messages) all += m.text + "\n";
    EXPECT_NE(all.find("Error 61 (Disk full) in procedure CREO_NUOVO_ANNO of Form frmRiapri"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find(kNotDone), std::string::npos) << all;
    EXPECT_NE(all.find(kRunErrors), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(f.archive(1, 2024)));
    EXPECT_TRUE(closing_state(f) == before);
  }
}

// Another connection holds a write lock on the archive: the work fails
// within the busy timeout instead of waiting for ever.
TEST(BadInput, ArchiveLockedByAnotherWriter) {
  const auto locked = [](int year) {
    return [=](RolloverFixture& f) {
      // What the lock refuses does not change with the wait: a short one.
      f.busy_timeout_ms = 100;
      held.push_back(std::make_unique<ArchiveSql>(f.archive(1, year)));
      held.back()->exec("begin exclusive; select count(*) from AZIENDE;");
    };
  };
  const Case cases[] = {
      // No safety copy can hold it in one state: the run stops before any
      // change.
      {"closing archive locked", Work::Run, locked(2023), 2,
       "Error 70 (Permission denied: the archive"},
      {"new archive locked, open items", Work::OpenItems, locked(2024), 1, kItems},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace riapri::cli
