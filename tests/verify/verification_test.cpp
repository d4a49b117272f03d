/*
 * Tests verify_companies and verification_report on an installation after a whole rollover of
 * companies 1 and 3. AfterARun runs the rollover through the window model before each test, then
 * keeps the run's files and the form's Context, which every verification reuses. The alteration
 * cases change company 1's 2024 archive by SQL and expect exactly the named checks to fail with
 * the given detail. They restore the archive's saved bytes between cases. Other tests cover
 * read-only verification, the report's form and status, and the run's outcome when the report
 * cannot be written.
 */
#include "verify/verification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "run/rollover.h"
#include "support/archive_sql.h"
#include "support/rollover_fixture.h"
#include "window/rollover_adapter.h"

namespace riapri::verify {
namespace {

namespace fs = std::filesystem;
using test::ArchiveSql;
using test::RolloverFixture;

// The whole file as bytes, used both to prove that nothing changed and to restore an archive.
std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the checks that fail.
std::vector<std::string> failing(const CompanyCheck& c) {
  // Names only, kept in check order, so expected lists must follow that order.
  std::vector<std::string> names;
  for (const auto& check : c.checks) {
    if (!check.ok) names.push_back(check.name);
  }
  return names;
}

// Returns a pointer into c.checks, valid while c lives; returns nullptr when no check has that
// name.
const Check* find_check(const CompanyCheck& c, const std::string& name) {
  for (const auto& check : c.checks) {
    if (check.name == name) return &check;
  }
  return nullptr;
}

// A fixture after a whole run over companies 1 and 3.
class AfterARun : public ::testing::Test {
 protected:
  // The run must end Done. The fixture's clock, 5 March 2024 10:00, sets the dates in file names
  // and in the report. context_ is emplaced only once the form exists, then reused by every
  // verification.
  void SetUp() override {
    form_ = &f_.load();
    const run::Rollover done = window::run_rollover(*form_, f_.shell);
    ASSERT_EQ(done.outcome, run::Outcome::Done);
    files_ = done.files;
    context_.emplace(form_->context());
  }
  RolloverFixture f_;
  window::Form* form_ = nullptr;
  run::RunFiles files_;
  std::optional<operation::Context> context_;  // the run's installation
};

TEST_F(AfterARun, EveryCheckHoldsAfterTheRunWhichWritesTheReport) {
  const fs::path old1 = f_.archive(1, 2023), new1 = f_.archive(1, 2024);
  const std::string old_bytes = bytes(old1), new_bytes = bytes(new1);

  // Exactly companies 1 and 3 have an archive, listed in ascending order.
  EXPECT_EQ(companies_with_an_archive(*context_), (std::vector<int>{1, 3}));
  const Verification v = verify_companies(*context_, {1, 3});
  // Status 0 when every company passes; the later tests give 1 for a failing check and 2 for an
  // archive that cannot be opened or no company at all.
  EXPECT_EQ(v.status(), 0);
  ASSERT_EQ(v.companies.size(), 2u);
  for (const auto& c : v.companies) {
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(failing(c), std::vector<std::string>{});
    EXPECT_EQ(c.checks.size(), 7u);
  }
  // Read-only: not a byte of either archive changed, no journal left.
  EXPECT_EQ(bytes(old1), old_bytes);
  EXPECT_EQ(bytes(new1), new_bytes);
  // A -journal file beside the archive would show that it had been opened for writing.
  EXPECT_FALSE(fs::exists(new1.string() + "-journal"));

  // The run's report: beside the log, UTF-8 after a byte-order mark, with CR
  // LF, the same checks.
  const fs::path report =
      f_.installation.host_base / "dati" / "Tmp" / "rapporto_Riapertura_2024.txt";
  // Both paths are Windows texts under the base. The report sits under dati\Tmp, named after the
  // new year. The safety copy is named Copia_dati_ plus the clock's day, month and year, 05032024.
  EXPECT_EQ(files_.report,
            f_.installation.percorso_base + "dati\\Tmp\\rapporto_Riapertura_2024.txt");
  EXPECT_EQ(files_.safety_copy, f_.installation.percorso_base + "Copia_dati_05032024");
  const std::string text = bytes(report);
  // The file must start at offset 0 with the UTF-8 byte-order mark, then the heading with both
  // years and the clock's time, ended by CR LF.
  EXPECT_EQ(
      text.rfind("\xEF\xBB\xBFVerification of the new year 2024 against the closing year 2023, "
                 "2024-03-05 10:00\r\n",
                 0),
      0u)
      << text;
  // The check name is padded, so its status starts at a fixed column.
  EXPECT_NE(text.find("\r\n  stock           ok"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nResult: every check holds.\r\n"), std::string::npos) << text;
  // The report text kept in memory also covers company 3.
  EXPECT_NE(files_.report_text.find("Company 3: "), std::string::npos);
}

// A new-year archive no run set up (the closing year's copied by hand) is
// never called reopened; one the run set up is, with nothing carried yet.
TEST_F(AfterARun, ANewYearArchiveNoRunSetUpIsNotCalledReopened) {
  // Overwriting company 3's new archive with its 2023 archive gives a new-year archive that no run
  // set up.
  fs::copy_file(f_.archive(3, 2023), f_.archive(3, 2024), fs::copy_options::overwrite_existing);
  const Verification v = verify_companies(*context_, {1, 3});
  ASSERT_EQ(v.companies.size(), 2u);
  // Company 1 counts as set up by the run, while both its carried flags are false.
  EXPECT_TRUE(v.companies[0].set_up);
  EXPECT_FALSE(v.companies[0].stock_carried);
  EXPECT_FALSE(v.companies[0].items_carried);
  EXPECT_FALSE(v.companies[1].set_up);
  // The report is built from the Verification alone, given the years and a time.
  const std::string report = verification_report(v, context_->years(), {2024, 3, 5, 10, 0, 0});
  EXPECT_NE(report.find("; company 3 not reopened by a run: its "), std::string::npos) << report;
  EXPECT_EQ(report.find("company 3 reopened"), std::string::npos) << report;
}

// Each case verifies company 1 alone and expects exactly the listed failing checks, in order. The
// first failing check's detail must contain the given text.
TEST_F(AfterARun, AnArchiveAlteredByHandFailsTheCheckThatCoversIt) {
  struct Case {
    const char* alteration;
    std::vector<std::string> failing;
    const char* detail;  // in the first failing check's text
  };
  const Case cases[] = {
      {"insert into MOV_IVA(Progr_Mov_Iva) values (1)", {"emptied tables"}, "MOV_IVA holds 1 row"},
      {"insert into MOV_MAG(Progr_Mov_Mag, TipoMov) values (1, 'VENDITA')",
       {"emptied tables"},
       "MOV_MAG holds 1 row other than opening movements"},
      {"insert into T_FATTURE(ID_Documento) values (99)", {"emptied tables"}, "T_FATTURE holds"},
      {"insert into SCADENZIARIO(ID_Scadenza, scadenza) values (1, '2023-06-01')",
       {"emptied tables"},
       "due before '2023-12-31'"},
      {"update SCADENZIARIO set Importo = Importo + 1 where scadenza >= '2023-12-31'",
       {"emptied tables"},
       "SCADENZIARIO: row"},
      {"update AZIENDE set Partita_Iva = 'x'", {"kept tables"}, "AZIENDE: row 1 (ID_Azienda = "},
      {"delete from T_ORDINE_CLIENTE where rowid = 2", {"kept tables"}, "T_ORDINE_CLIENTE: row 2"},
      {"insert into T_ORDINE_CLIENTE default values",
       {"kept tables"},
       "0 closing-year rows changed or missing, 1 row added"},
      {"delete from T_ORDINE_CLIENTE where rowid = 2; insert into T_ORDINE_CLIENTE default values",
       {"kept tables"},
       "T_ORDINE_CLIENTE: row 2 (ID_Documento = 2) differs; 1 closing-year row changed or missing, "
       "1 row added"},
      {"update T_ORDINE_CLIENTE set ID_Documento = 7 where rowid = 2; update AZIENDE set "
       "Partita_Iva = 'x'",
       {"kept tables"},
       "AZIENDE: row 1 (ID_Azienda = Azienda_1) differs; 1 closing-year row changed or missing, 0 "
       "rows "
       "added (and 1 more table)"},
      {"drop table C_DISTINTA_BASE",
       {"schema", "kept tables"},
       "table C_DISTINTA_BASE is missing or changed"},
      // An index whose entries no longer match its rows: the archive opens,
      // its integrity check fails.
      {"create index riapri_t on AZIENDE(Partita_Iva collate binary); "
       "pragma writable_schema = on; "
       "update sqlite_master set sql = 'create index riapri_t on AZIENDE(Ragione_Sociale1 "
       "collate binary)' where name = 'riapri_t'",
       {"integrity", "schema"},
       "the integrity check says: "},
      {"update ANAG_ART set DescrArt = 'x' where rowid = 2", {"kept tables"}, "ANAG_ART: row 2"},
      {"update MOV_CONT set Totale_Mov_Cont = Totale_Mov_Cont + 1 where rowid = 1",
       {"kept tables"},
       "MOV_CONT: row 1"},
      {"update CONTATORI set Progr_Fatture = 3", {"counters"}, "Progr_Fatture is 3, expected 0"},
      {"update CONTATORI set Progr_Mov_Mag = 1", {"counters"}, "Progr_Mov_Mag is 1"},
      {"update CONTATORI set Progr_mov_cont = Progr_mov_cont + 1", {"counters"}, "Progr_mov_cont"},
      {"update ANAG_ART set giacenza4 = giacenza4 + 1 where rowid = 2", {"stock"}, "deposit 04"},
      {"insert into MOV_CONT(progr_mov_cont) values (999)",
       {"counters", "open items"},
       "Progr_mov_cont is"},
  };
  // The archive's bytes as the run left it, which every case starts from.
  const fs::path archive = f_.archive(1, 2024);
  const std::string good = bytes(archive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alteration);
    // Cases with several statements rely on exec running all of them.
    ArchiveSql(archive).exec(c.alteration);
    const CompanyCheck result = verify_companies(*context_, {1}).companies.at(0);
    // The altered archive still opens, so error stays empty and the findings appear in the checks.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(failing(result), c.failing);
    if (!c.failing.empty()) {
      const Check* check = find_check(result, c.failing.front());
      ASSERT_NE(check, nullptr);
      EXPECT_NE(check->detail.find(c.detail), std::string::npos) << check->detail;
    }
    // Writing the saved bytes back with truncation restores the archive exactly for the next case.
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << good;
  }
  // The last alteration's report says what differs and fails.
  ArchiveSql(archive).exec("update ANAG_ART set giacenza4 = giacenza4 + 1 where rowid = 2");
  // With company 1 failing only its stock check and company 3 passing, the status is 1.
  Verification v = verify_companies(*context_, {1, 3});
  EXPECT_EQ(v.status(), 1);
  // The years come from the form's environment, and 11:00 is given as the report's time.
  const std::string report = verification_report(v, form_->env().years, {2024, 3, 5, 11, 0, 0});
  EXPECT_NE(report.find("\n  stock           DIFFERS: article "), std::string::npos) << report;
  EXPECT_NE(report.find("\nResult: 1 of 2 companies reopened and verified; company 1 reopened, "
                        "but its stock check fails.\n"),
            std::string::npos)
      << report;
}

// Company 3's new archive is replaced by plain text. Its error is set, company 1's stays empty,
// and the status is 2. An empty Verification also gives status 2.
TEST_F(AfterARun, AnArchiveThatCannotBeOpenedCannotBeChecked) {
  std::ofstream(f_.archive(3, 2024), std::ios::binary | std::ios::trunc) << "not an archive";
  const Verification v = verify_companies(*context_, {1, 3});
  EXPECT_EQ(v.status(), 2);
  EXPECT_TRUE(v.companies[0].error.empty());
  EXPECT_FALSE(v.companies[1].error.empty());
  EXPECT_EQ(Verification{}.status(), 2);
}

// A folder standing at the report's path makes the write fail. The run still ends, as
// DoneWithErrors.
TEST(VerificationInTheRun, AReportThatCannotBeWrittenEndsTheRunWithErrors) {
  RolloverFixture f;
  // A folder where the report must go.
  fs::create_directories(f.installation.host_base / "dati" / "Tmp" /
                         "rapporto_Riapertura_2024.txt");
  auto& form = f.load();
  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, run::Outcome::DoneWithErrors);
  bool reported = false;
  for (const auto& m : f.shell.messages) {
    // Looks through every shell message for the error's procedure text.
    reported = reported || m.text.find(") in procedure RAPPORTO_RIAPERTURA of Form frmRiapri") !=
                               std::string::npos;
  }
  // At least one message must have named procedure RAPPORTO_RIAPERTURA of Form frmRiapri.
  EXPECT_TRUE(reported);
  // The last message is the closing-with-errors notice, in Italian.
  EXPECT_EQ(f.shell.messages.back().text,
            "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi");
}

}  // namespace
}  // namespace riapri::verify
