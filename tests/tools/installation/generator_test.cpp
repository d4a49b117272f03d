/*
 * Checks the generator of test installations: the folders and path texts it writes for each root
 * choice; the tables, columns, types, indexes and counters of a company archive; the spread of the
 * generated data; reproducibility by seed; and the options it refuses. InstallationFixture builds
 * one installation per test from adjusted Options. Host files are reached through the
 * case-insensitive path map, as the program reaches them. Archives are SQLite files read back with
 * the local Reader, which turns every query into rows of text, so the checks compare strings and
 * counts.
 */
#include "installation/generator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "layout/installation_layout.h"
#include "platform/db/workgroup.h"
#include "support/installation_fixture.h"
#include "support/temp_dir.h"

namespace riapri::installation {
namespace {

namespace fs = std::filesystem;

// A read-only SQLite handle with one-value queries, for checking archives.
class Reader {
 public:
  // Opened read-only, so checking an archive cannot change it; a failed open throws with the
  // file's name.
  explicit Reader(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
  }
  ~Reader() { sqlite3_close(db_); }

  // Every row of `sql`, each column as text ("<null>" for Null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    sqlite3_stmt* st = nullptr;
    // A statement that does not compile throws with SQLite's message and the statement text. That
    // is how a missing column becomes an exception that EXPECT_NO_THROW reports.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_) + std::string(" in ") + sql);
    std::vector<std::vector<std::string>> out;
    // Collects rows until sqlite3_step stops returning SQLITE_ROW.
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = sqlite3_column_text(st, i);
        // Null becomes the marker "<null>", so it stays apart from an empty text; CAUSALI rows
        // without a table name come back this way.
        row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) const {
    const auto r = rows(sql);
    // Throws when there is no row or no column rather than returning "", so count never hands an
    // empty text to stoll.
    if (r.empty() || r[0].empty()) throw std::runtime_error("no value from " + sql);
    return r[0][0];
  }
  // Parses the first value of the first row; stoll throws on text that is not a number.
  long long count(const std::string& sql) const { return std::stoll(one(sql)); }

  // Column name -> declared type.
  std::map<std::string, std::string> columns(const std::string& table) const {
    std::map<std::string, std::string> out;
    for (const auto& r : rows("pragma table_info(" + table + ")")) out[r[1]] = r[2];
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The whole file as bytes, for comparing two archives byte for byte.
std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// With the default options, companies 1, 3 and 7 get 2023 archives under a lowercase "c:\Program
// files" base, and no x86 folder is made. Company 2 gets no archive.
TEST(Generator, DefaultInstallationAsTheProgramFindsIt) {
  test::InstallationFixture f;
  const auto& inst = f.installation();
  const auto& c = f.drive_c();
  EXPECT_EQ(inst.percorso_base, "c:\\Program files\\Zerbix Soluzioni Velmora\\");
  EXPECT_EQ(inst.percorso_mdw,
            "c:\\Program files\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw");
  EXPECT_EQ(inst.host_base, c / "Program files" / "Zerbix Soluzioni Velmora");
  EXPECT_FALSE(fs::exists(c / "Program Files (x86)"));

  // The program reaches each file through the case-insensitive path map.
  const auto& paths = f.fs().paths();
  // The layout's constants are Windows paths; to_host turns them into files under the fixture's
  // drive C.
  const auto system_db = paths.to_host(layout::kSystemDatabase);
  EXPECT_EQ(Reader(system_db).one("select Percorso from system"), inst.percorso_base);
  const auto creds = test::shipped_credentials();
  // Both the layout's fixed workgroup and the installation's own workgroup must accept the shipped
  // credentials.
  for (const auto& mdw : {std::string(layout::kSystemWorkgroup), inst.percorso_mdw}) {
    SCOPED_TRACE(mdw);
    EXPECT_NO_THROW(
        platform::db::check_workgroup(paths.to_host(mdw), creds.jet_user, creds.jet_password));
  }
  ASSERT_EQ(inst.closing_archives.size(), 3u);
  int i = 0;
  for (int n : {1, 3, 7}) {
    const auto archive = paths.to_host(layout::archive_path(inst.percorso_base, n, 2023));
    // fs::equivalent compares the files themselves, so the path map's spelling may differ from the
    // generator's. The closing archives must come in the order 1, 3, 7.
    EXPECT_TRUE(fs::equivalent(archive, inst.closing_archives[static_cast<std::size_t>(i++)]));
    EXPECT_EQ(Reader(archive).one("select ID_Azienda from AZIENDE"),
              "Azienda_" + std::to_string(n));
  }
  EXPECT_FALSE(fs::exists(paths.to_host(layout::archive_path(inst.percorso_base, 2, 2023))));
}

// For each root choice, the expected texts show the capitals that layout uses. "C:" is used for
// Program Files (x86) and for the server root, "c:" otherwise. Arvex moves the base but keeps the
// workgroup under the usual product folder. A server root becomes the base but not the workgroup's
// folder.
TEST(Generator, EachRootLayout) {
  struct Case {
    Root root;
    const char* cartella;
    const char* server;
    const char* base;
    const char* mdw;
    bool x86_folder;
  };
  const Case cases[] = {
      {Root::ProgramFilesX86, "Programmi", "",
       "C:\\Program Files (x86)\\Zerbix Soluzioni Velmora\\",
       "C:\\Program Files (x86)\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw", true},
      {Root::Programmi, "Programmi", "", "c:\\Programmi\\Zerbix Soluzioni Velmora\\",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw", false},
      {Root::Arvex, "Programmi", "", "c:\\Programmi\\Arvex\\",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw", false},
      {Root::Server, "Program files", "C:\\Server\\Prodotto\\", "C:\\Server\\Prodotto\\",
       "c:\\Program files\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.base);
    test::InstallationFixture f([&](Options& o) {
      o.root = k.root;
      o.cartella_programmi = k.cartella;
      o.server_root = k.server;
      o.companies = {2};
    });
    const auto& inst = f.installation();
    EXPECT_EQ(inst.percorso_base, k.base);
    EXPECT_EQ(inst.percorso_mdw, k.mdw);
    EXPECT_EQ(fs::is_directory(f.drive_c() / "Program Files (x86)"), k.x86_folder);
    const auto& paths = f.fs().paths();
    // The workgroup and company 2's archive must exist as regular files through the path map. The
    // system database must record the base as Percorso.
    EXPECT_TRUE(fs::is_regular_file(paths.to_host(k.mdw)));
    EXPECT_TRUE(fs::is_regular_file(paths.to_host(layout::archive_path(k.base, 2, 2023))));
    EXPECT_EQ(Reader(paths.to_host(layout::kSystemDatabase)).one("select Percorso from system"),
              k.base);
  }
}

// Company 4's archive must give each listed table at least one row and select each listed column.
TEST(Generator, ArchiveHoldsEveryTableAndColumnTheProgramUses) {
  test::InstallationFixture f([](Options& o) { o.companies = {4}; });
  const Reader db(f.installation().closing_archives.at(0));
  const std::map<std::string, std::vector<std::string>> wanted = {
      {"AZIENDE", {"ID_Azienda", "Ragione_Sociale1"}},
      {"ANAG_ART",
       {"CodArt", "DescrArt", "Giacenza1", "giacenza2", "giacenza3", "giacenza4", "giacenza5",
        "CodIva", "CostoStandard", "CostoMedio", "CostoUltimo"}},
      {"MOV_MAG",
       {"Progr_Mov_Mag", "DataMov", "oRAMov", "DEP", "Carico_Scarico", "DescrMov", "TipoMov",
        "CodCliFor", "TipoCliFor", "TipoDoc", "DataDoc", "NumDoc", "CodArt", "CodIva", "CostoMedio",
        "CostoUltimo", "CostoStandard", "Qta"}},
      {"MOV_CONT",
       {"progr_mov_cont",
        "ID_MOV_CONT",
        "Data_Mov_Cont",
        "DESCRIZIONE_OPERAZIONE",
        "Tipo_Mov",
        "Tipo_Documento",
        "Numero_Documento",
        "UltimoAggiornamento",
        "TipoCliFor",
        "CodCLIFOR",
        "CodAgente",
        "ID_Generico",
        "Sezione",
        "Imponibile_Mov_Cont",
        "Imposta_Mov_Cont",
        "Totale_Mov_Cont",
        "Dep",
        "Giorni_Scadenza",
        "ID_PArtita",
        "Stato_PArtita",
        "Cod_Cantiere",
        "Cod_SubCantiere",
        "User"}},
      {"CAUSALI",
       {"Tipo_Causale", "Nome_Tabella_Archiviazione_dati_documento", "Attivazione_causale"}},
      {"SCADENZIARIO", {"scadenza"}},
      {"MOV_IVA", {}},
      {"MOV_PROVV", {}},
      {"MOV_TRASP", {}},
  };
  for (const auto& [table, cols] : wanted) {
    SCOPED_TRACE(table);
    // Names are compared as the product's statements spell them, through a
    // query, so that a column in other capitals still counts.
    EXPECT_GT(db.count("select count(*) from " + table), 0);
    // Each column is selected by name with limit 1. A missing column makes rows throw, and the
    // failing name is added to the message.
    for (const auto& col : cols)
      EXPECT_NO_THROW(db.rows("select " + col + " from " + table + " limit 1")) << col;
  }
  // Declared type names are compared exactly as table_info reports them.
  const auto mag = db.columns("MOV_MAG");
  EXPECT_EQ(mag.at("DataMov"), "DATE");
  EXPECT_EQ(mag.at("oRAMov"), "TIME");
  EXPECT_EQ(mag.at("Qta"), "REAL");
  EXPECT_EQ(db.columns("MOV_CONT").at("UltimoAggiornamento"), "DATETIME");
  EXPECT_EQ(db.columns("SCADENZIARIO").at("scadenza"), "DATE");
  // Text compares without regard to case, as the original engine did.
  EXPECT_EQ(db.count("select count(*) from AZIENDE where ID_Azienda = 'AZIENDA_4'"), 1);

  // Builds a single condition over every counter, like "Progr_Fatture <> 0 and Progr_ddt <> 0 and
  // ...". It covers 13 named counters plus Progr_1 to Progr_20, 33 terms in all. A Null counter
  // makes its term Null, so that row is not counted either.
  std::string counters = "select count(*) from CONTATORI where ";
  std::vector<std::string> names = {
      "Progr_Fatture",    "Progr_ddt",       "Progr_OrdFor",    "Progr_Carico_Merce",
      "Progr_Preventivo", "Progr_Bolla",     "Codice_Libero",   "Contatore_Corpo_Documenti",
      "Progr_Mov_Mag",    "Progr_Mov_Provv", "Progr_Mov_Trasp", "Progr_Mov_Iva",
      "Progr_mov_cont"};
  for (int k = 1; k <= 20; ++k) names.push_back("Progr_" + std::to_string(k));
  // k is 0 only for the first name, so " and " goes between terms and never before the first.
  for (std::size_t k = 0; k < names.size(); ++k)
    counters += (k ? " and " : "") + names[k] + " <> 0";
  // There is exactly one CONTATORI row, so a count of 1 under the condition means that row has
  // every counter set and nonzero.
  EXPECT_EQ(db.count("select count(*) from Contatori"), 1);
  EXPECT_EQ(db.count(counters), 1);

  // Lists the indexes as "table(columns)", with each index's columns ordered by seqno. Grouping by
  // table puts all index columns of one table in one entry. So "MOV_MAG(CodArt,Dep)" matches only
  // when MOV_MAG's indexes together list exactly CodArt and then Dep.
  std::set<std::string> indexes;
  for (const auto& r : db.rows("select tbl_name || '(' || group_concat(name) || ')' from"
                               " (select m.tbl_name, i.name from sqlite_master m,"
                               " pragma_index_info(m.name) i where m.type = 'index'"
                               " order by m.name, i.seqno) group by tbl_name"))
    indexes.insert(r[0]);
  EXPECT_TRUE(indexes.count("ANAG_ART(CodArt)"));
  EXPECT_TRUE(indexes.count("MOV_MAG(CodArt,Dep)"));
  EXPECT_TRUE(indexes.count("MOV_CONT(Stato_Partita)"));
}

// The sizes are small but cover every case the phases handle. Closing year 2025 checks that the
// dates follow the option and not a fixed year.
TEST(Generator, DataCoversTheCasesThePhasesMeet) {
  Sizes sizes;
  sizes.articles = 50;
  sizes.warehouse_movements = 2000;
  sizes.accounting_movements = 60;
  sizes.open_items = 13;
  sizes.schedule_entries = 30;
  sizes.document_rows = 7;
  test::InstallationFixture f([&](Options& o) {
    o.companies = {1};
    o.sizes = sizes;
    o.closing_year = 2025;
  });
  const Reader db(f.installation().closing_archives.at(0));
  EXPECT_EQ(db.count("select count(*) from ANAG_ART"), 50);
  EXPECT_EQ(db.count("select count(*) from MOV_MAG"), 2000);
  EXPECT_EQ(db.count("select count(*) from MOV_CONT"), 60);
  // Open items are the MOV_CONT rows whose Stato_Partita is Null; there must be exactly
  // sizes.open_items of them.
  EXPECT_EQ(db.count("select count(*) from MOV_CONT where Stato_Partita is null"), 13);
  EXPECT_EQ(db.count("select count(*) from SCADENZIARIO"), 30);
  EXPECT_EQ(db.count("select count(*) from MOV_CONT where Data_Mov_Cont not like '2025-%'"), 0);
  EXPECT_EQ(db.count("select count(*) from MOV_MAG where DataMov not like '2025-%'"), 0);

  // The company name and article codes carry apostrophes and accents.
  EXPECT_NE(db.one("select Ragione_Sociale1 from AZIENDE").find("dell'Òrto"), std::string::npos);
  // In a LIKE pattern, '%''%' holds one apostrophe, so this counts the codes that contain one.
  EXPECT_GT(db.count("select count(*) from ANAG_ART where CodArt like '%''%'"), 0);

  // Deposits: mostly 01 to 05, a few odd ones; quantities of both signs.
  EXPECT_EQ(db.count("select count(distinct Dep) from MOV_MAG where Dep in"
                     " ('01','02','03','04','05')"),
            5);
  // Deposit codes outside the usual five: '06', and '1' and '001', which must not be taken as
  // '01'.
  EXPECT_GT(db.count("select count(*) from MOV_MAG where Dep in ('06','1','001')"), 0);
  EXPECT_GT(db.count("select count(*) from MOV_MAG where Qta < 0"), 0);
  EXPECT_GT(db.count("select count(*) from MOV_MAG where Qta > 0"), 0);
  // Each article's stocks are the sums of its movements in deposits 01 to 05.
  EXPECT_EQ(db.count("select count(*) from ANAG_ART a where"
                     " Giacenza1 <> (select total(Qta) from MOV_MAG m where m.CodArt = a.CodArt"
                     " and Dep = '01') or giacenza5 <> (select total(Qta) from MOV_MAG m"
                     " where m.CodArt = a.CodArt and Dep = '05')"),
            0);
  // With 2000 movements, the warehouse counter is expected at 2001. The accounting counter is
  // expected at 60, equal to its 60 movements.
  EXPECT_EQ(db.count("select Progr_Mov_Mag from CONTATORI"), 2001);
  EXPECT_EQ(db.count("select Progr_mov_cont from CONTATORI"), 60);

  // Payment schedule on both sides of the year's end, and without a date.
  EXPECT_EQ(db.count("select count(*) from SCADENZIARIO where scadenza = '2025-12-30'"), 1);
  // Dates are ISO texts, so comparing them as text orders them by date. Besides the entries on 30
  // and 31 December, one entry has no date and others fall before and after those two days.
  EXPECT_EQ(db.count("select count(*) from SCADENZIARIO where scadenza = '2025-12-31'"), 1);
  EXPECT_EQ(db.count("select count(*) from SCADENZIARIO where scadenza is null"), 1);
  EXPECT_GT(db.count("select count(*) from SCADENZIARIO where scadenza < '2025-12-30'"), 0);
  EXPECT_GT(db.count("select count(*) from SCADENZIARIO where scadenza > '2025-12-31'"), 0);

  // Document types, active and not, each with its two tables filled.
  const auto types = db.rows(
      "select Nome_Tabella_Archiviazione_dati_documento, Attivazione_causale from CAUSALI"
      " order by 1");
  // Maps each document table's stem to its Attivazione_causale text: "-1" for active types, "0"
  // for inactive ones.
  std::map<std::string, std::string> active;
  for (const auto& r : types) active[r[0]] = r[1];
  for (const char* stem : {"DISTINTA_BASE", "LISTINO_AUTO_1", "ORDINE_CLIENTE", "FATTURE", "DDT"})
    EXPECT_EQ(active[stem], "-1") << stem;
  EXPECT_EQ(active["PREVENTIVI"], "0");
  for (const auto& [stem, on] : active) {
    // A type with a Null table name shows as "<null>" and has no T_ or C_ table to count.
    if (stem == "<null>") continue;
    // Each document type, active or not, gets sizes.document_rows rows, 7, in both its T_ and its
    // C_ table.
    EXPECT_EQ(db.count("select count(*) from T_" + stem), 7) << stem;
    EXPECT_EQ(db.count("select count(*) from C_" + stem), 7) << stem;
  }
  // The other movement tables also get document_rows rows each.
  for (const char* t : {"MOV_IVA", "MOV_PROVV", "MOV_TRASP"})
    EXPECT_EQ(db.count(std::string("select count(*) from ") + t), 7) << t;
}

// Seed 42 written twice must give byte-identical files and the same movement list. Seed 43 must
// change the movements. The concatenation of CodArt, Dep and Qta compares the data itself, not the
// file layout.
TEST(Generator, SameSeedSameArchiveOtherSeedOtherData) {
  Sizes sizes;
  sizes.warehouse_movements = 500;
  test::TempDir dir;
  write_company_archive(dir.path() / "a.mdb", 3, 2023, sizes, 42);
  write_company_archive(dir.path() / "b.mdb", 3, 2023, sizes, 42);
  write_company_archive(dir.path() / "c.mdb", 3, 2023, sizes, 43);
  EXPECT_EQ(bytes(dir.path() / "a.mdb"), bytes(dir.path() / "b.mdb"));
  const std::string q = "select group_concat(CodArt || Dep || Qta) from MOV_MAG";
  EXPECT_EQ(Reader(dir.path() / "a.mdb").one(q), Reader(dir.path() / "b.mdb").one(q));
  EXPECT_NE(Reader(dir.path() / "a.mdb").one(q), Reader(dir.path() / "c.mdb").one(q));
  // The archive is never written over.
  EXPECT_THROW(write_company_archive(dir.path() / "a.mdb", 3, 2023, sizes, 42), std::runtime_error);
}

// Refused options are company numbers 0 and 11, a server root on drive D or empty, and an empty
// Jet user. Each must throw runtime_error.
TEST(Generator, RefusesBadOptionsAndAnExistingInstallation) {
  test::TempDir dir;
  Options o;
  o.drive_c = dir.path() / "c";
  o.settings = test::shipped_credentials();
  o.companies = {1};
  o.sizes = Sizes{};
  const auto refused = [](Options bad) { EXPECT_THROW(generate(bad), std::runtime_error); };
  Options bad = o;
  bad.companies = {0};
  refused(bad);
  bad.companies = {11};
  refused(bad);
  bad = o;
  bad.root = Root::Server;
  bad.server_root = "D:\\Prodotto\\";
  refused(bad);
  bad.server_root = "";
  refused(bad);
  bad = o;
  bad.settings.jet_user.clear();
  refused(bad);
  // None of the refused calls may leave a Programmi folder behind.
  EXPECT_FALSE(fs::exists(o.drive_c / "Programmi"));

  // The valid options succeed once. The same options are then refused, because the installation
  // now exists.
  generate(o);
  refused(o);
}

}  // namespace
}  // namespace riapri::installation
