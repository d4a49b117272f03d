/*
 * Checks the text functions that turn installation choices into Windows paths and Jet connection
 * strings by comparing each result with the exact expected string. The root and workgroup rules
 * are table driven, with one row per combination of source, Arvex box and x86 folder. The other
 * tests fix a root and a Years value and compare each derived path, so a change in any spelling,
 * case or separator fails here.
 */
#include "layout/installation_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace riapri::layout {
namespace {

// One row of the root table: the inputs passed to installation_base and workgroup_file, then the
// base and the workgroup path each must return.
struct RootCase {
  Source source;
  bool arvex;
  bool x86;
  const char* cartella;
  const char* server;
  const char* base;
  const char* mdw;
};

TEST(InstallationLayout, RootAndWorkgroupRules) {
  constexpr const char* kX86Mdw =
      "C:\\Program Files (x86)\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw";
  const RootCase cases[] = {
      // Server: Percorso verbatim, whatever the box and the x86 folder say;
      // the workgroup file stays the local one.
      {Source::Server, false, false, "Programmi", "D:\\Prodotto\\", "D:\\Prodotto\\",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw"},
      {Source::Server, true, true, "Program files", "\\\\srv\\dati\\x y", "\\\\srv\\dati\\x y",
       kX86Mdw},
      {Source::Server, false, false, "Programmi", "", "",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw"},
      // Arvex box: the programs folder, never the x86 folder, for the root.
      {Source::Local, true, false, "Programmi", "ignored", "c:\\Programmi\\Arvex\\",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw"},
      {Source::Local, true, true, "Program files", "", "c:\\Program files\\Arvex\\", kX86Mdw},
      // Local without the box: x86 folder when present, else the programs folder.
      {Source::Local, false, true, "Programmi", "",
       "C:\\Program Files (x86)\\Zerbix Soluzioni Velmora\\", kX86Mdw},
      {Source::Local, false, false, "Programmi", "", "c:\\Programmi\\Zerbix Soluzioni Velmora\\",
       "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw"},
      {Source::Local, false, false, "Program files", "",
       "c:\\Program files\\Zerbix Soluzioni Velmora\\",
       "c:\\Program files\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw"},
  };
  // Each row is checked by both functions, and the trace names the expected base and workgroup
  // file so that a failing row can be told apart from the others.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " / " + c.mdw);
    EXPECT_EQ(installation_base(c.source, c.arvex, c.x86, c.cartella, c.server), c.base);
    // The workgroup file takes only the x86 flag and the programs folder, so rows that differ in
    // source or box must still agree on it.
    EXPECT_EQ(workgroup_file(c.x86, c.cartella), c.mdw);
  }
}

TEST(InstallationLayout, FolderTreeSpellsEachPathAsTheProductDoes) {
  const std::string r = "c:\\Programmi\\Zerbix Soluzioni Velmora\\";
  // A default Years gives 2024 in the log name; the log takes the year after the closing one, as
  // the 2030 case below shows with 2031.
  Years y;
  EXPECT_EQ(data_folder(r), r + "dati");
  EXPECT_EQ(work_folder(r), r + "dati\\Tmp\\");
  EXPECT_EQ(log_file(r, y), r + "dati\\tmp\\log_Riapertura_2024.txt");
  EXPECT_EQ(archive_path(r, 1, 2023), r + "dati\\esercizi\\Azienda_1\\2023\\dati.mdb");
  EXPECT_EQ(year_folder_source(r, 3, 2023), r + "dati\\esercizi\\Azienda_3\\2023");
  EXPECT_EQ(year_folder_destination(r, 3, 2024), r + "dati\\Esercizi\\Azienda_3\\2024");
  // The date is written as a two-digit day, a two-digit month and a four-digit year, so 5 March
  // 2024 becomes 05032024; the time fields play no part.
  EXPECT_EQ(safety_copy_folder(r, {2024, 3, 5, 9, 1, 2}), r + "Copia_dati_05032024");
  // A server root is used as it stands, separator or not.
  EXPECT_EQ(archive_path("D:\\Prodotto\\", 4, 2023),
            "D:\\Prodotto\\dati\\esercizi\\Azienda_4\\2023\\dati.mdb");
  EXPECT_EQ(data_folder("\\\\srv\\x"), "\\\\srv\\xdati");
}

TEST(InstallationLayout, CompanyNumbersHaveNoLeadingZeros) {
  const std::string r = "C:\\R\\";
  EXPECT_EQ(company_folder_name(1), "Azienda_1");
  EXPECT_EQ(company_folder_name(10), "Azienda_10");
  EXPECT_EQ(archive_path(r, 10, 2023), r + "dati\\esercizi\\Azienda_10\\2023\\dati.mdb");
  EXPECT_EQ(year_folder_destination(r, 10, 2024), r + "dati\\Esercizi\\Azienda_10\\2024");
}

TEST(InstallationLayout, LaterClosingYearMovesEveryYearText) {
  Years y;
  y.closing = 2030;
  EXPECT_EQ(log_file("C:\\R\\", y), "C:\\R\\dati\\tmp\\log_Riapertura_2031.txt");
  EXPECT_EQ(y.closing_text(), "2030");
  EXPECT_EQ(y.next_text(), "2031");
}

Settings credentials() {
  Settings s;
  s.jet_user = "Utente";
  s.jet_password = "pw-of-test";
  return s;
}

// The system connection string depends only on the credentials: its database and workgroup paths
// are fixed, and they differ in case from each other.
TEST(InstallationLayout, ConnectionStrings) {
  const Settings s = credentials();
  EXPECT_EQ(system_connection_string(s),
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=pw-of-test;User ID=Utente;"
            "Data Source=C:\\Programmi\\Arvex\\Dati\\system\\arvexbase.mdb;"
            "Persist Security Info=True;"
            "Jet OLEDB:System database=c:\\programmi\\arvex\\dati\\system\\system.mdw");

  const std::string mdw = "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw";
  const std::string archive = "D:\\Prodotto\\dati\\esercizi\\Azienda_4\\2023\\dati.mdb";
  EXPECT_EQ(archive_connection_string(s, archive, mdw),
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=pw-of-test;User ID=Utente;Data Source=" +
                archive + ";Persist Security Info=True;Jet OLEDB:System database=" + mdw);

  // The company connection string builds its own archive path under Dati\\Esercizi with capitals,
  // unlike archive_path, which writes dati\\esercizi in lower case.
  EXPECT_EQ(company_connection_string(s, "c:\\Programmi\\Zerbix Soluzioni Velmora\\", "Azienda_2",
                                      2023, mdw),
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=pw-of-test;User ID=Utente;Data Source="
            "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\Esercizi\\Azienda_2\\2023\\dati.mdb;"
            "Persist Security Info=True;Jet OLEDB:System database=" +
                mdw);
}

TEST(InstallationLayout, PathTextCannotAddKeysToAConnectionString) {
  // A root read from the system database is outside input: a ';' in it
  // must stay inside the Data Source value.
  const Settings s = credentials();
  const std::string evil = "C:\\x;Jet OLEDB:System database=C:\\other.mdw;";
  const std::string text = archive_connection_string(s, evil, "C:\\w.mdw");
  EXPECT_NE(text.find("Data Source=\"" + evil + "\";"), std::string::npos) << text;
  // An embedded double quote is doubled inside the quoted value, so C:\a"b;c becomes "C:\a""b;c"
  // and its ';' cannot end the Data Source.
  const std::string quote = "C:\\a\"b;c";
  EXPECT_NE(archive_connection_string(s, quote, "C:\\w.mdw").find("Data Source=\"C:\\a\"\"b;c\";"),
            std::string::npos);
}

}  // namespace
}  // namespace riapri::layout
