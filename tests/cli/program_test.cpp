/*
 * Runs program_main in-process against a RolloverFixture installation and checks its exit status,
 * the lines it prints and the files it leaves on disk. The fixture writes a settings file before
 * each test. run appends the --drive and --config options unless told not to, clears both streams
 * and passes them to program_main with the fixture's clock and the host pointer. Tests that move
 * the clock or swap the host must do so before calling run. printed compares whole lines of
 * standard output.
 */
#include "cli/program.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "layout/installation_layout.h"
#include "platform/os/error.h"
#include "session/exit_status.h"
#include "support/archive_sql.h"
#include "support/faulty_host.h"
#include "support/rollover_fixture.h"
#include "support/scoped_language.h"

namespace riapri::cli {
namespace {

namespace fs = std::filesystem;
using session::exit_status;
using test::ArchiveSql;
using test::RolloverFixture;

// The program run in-process on a generated installation, with the test
// credentials in a settings file and the clock fixed.
class Program : public ::testing::Test {
 protected:
  Program() {
    // The settings file holds the fixture's credentials, so the tests that look for the password
    // in the output rely on it being written here.
    config = f.dir.path() / "riapri.conf";
    std::ofstream(config) << "# test credentials\njet_user = " << f.settings.jet_user
                          << "\njet_password = " << f.settings.jet_password << "\n";
  }

  // Tests that give their own --drive, or that check how arguments are parsed, pass false so that
  // nothing is appended to what they give.
  int run(std::vector<std::string> args, bool with_installation = true) {
    if (with_installation) {
      args.insert(args.end(), {"--drive", "C=" + (f.dir.path() / "drive_c").string(), "--config",
                               config.string()});
    }
    // Each call starts from empty streams, so the tests that call run twice check only the second
    // call's output.
    out.str("");
    err.str("");
    std::istringstream in;
    return program_main(args, {out, err, in, false, &f.clock, host});
  }

  // Only a whole line matches. A newline goes before the output so the first line can match, and
  // one after the wanted text so a longer line cannot. Example: with output "a\nbc\n",
  // printed("b") looks for "\nb\n" in "\na\nbc\n" and finds nothing. A last line with no newline
  // never matches.
  bool printed(const std::string& line) const {
    std::string text = "\n";
    text.append(out.str());
    std::string wanted = "\n";
    wanted.append(line).append("\n");
    return text.find(wanted) != std::string::npos;
  }

  RolloverFixture f;
  fs::path config;
  std::ostringstream out, err;
  // The machine's host when null; a test may point this at its own host, which must stay alive
  // until run returns.
  platform::fs::Host* host = nullptr;  // the machine's
};

TEST_F(Program, RunWithYesOpensTheNewYear) {
  EXPECT_EQ(run({"run", "--yes"}), 0) << err.str();

  EXPECT_TRUE(
      printed("[Zerbix] Prima di continuare è preferibile scollegare tutti gli utenti\r\n"
              "Continuare?"));
  EXPECT_TRUE(printed("backup di sicurezza degli archivi in corso..."));
  EXPECT_TRUE(
      printed("[Zerbix] Riapertura nuovo esercizio per L'azienda: Ditta dell'Òrto & "
              "Figli S.r.l. n° 3 eseguita"));
  EXPECT_TRUE(printed("riapertura archivi conclusa con successo!"));
  EXPECT_TRUE(printed("[Zerbix 2005] APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE"));
  // Company 1's archive for the new year exists and holds no MOV_MAG rows.
  EXPECT_EQ(ArchiveSql(f.archive(1, 2024)).count("MOV_MAG"), 0);
  // The password written to the settings file must appear in neither stream.
  EXPECT_EQ(out.str().find(f.settings.jet_password), std::string::npos);
  EXPECT_EQ(err.str().find(f.settings.jet_password), std::string::npos);
}

TEST_F(Program, ExitStatusFollowsTheOutcome) {
  // A company whose initialisation fails: done with errors.
  ArchiveSql(f.archive(3, 2023)).exec("drop table CONTATORI");
  // One company failing while another is reopened gives exit status 1, as in the ExitStatus table.
  EXPECT_EQ(run({"run", "--yes"}), 1);
  EXPECT_TRUE(
      printed("[Zerbix 2005] APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il "
              "log eventi"));
  EXPECT_TRUE(printed("riapertura archivi conclusa con errori!"));
}

// A company whose initialisation fails is named on the last line with the
// failure's own description, in the user's language; the company reopened
// is not named.
TEST_F(Program, TheLastLineNamesTheCompanyNotReopenedAndItsCause) {
  // Dropping a single column makes the failure's description name the missing field, which both
  // languages must carry through.
  ArchiveSql(f.archive(3, 2023)).exec("alter table CONTATORI drop column Progr_20");
  const struct {
    const char* locale;
    std::string last;
  } cases[] = {
      {"C.UTF-8",
       "riapri run: done with errors: company 3 not reopened: its initialisation failed: item "
       "cannot be found in the collection: no field named 'Progr_20'"},
      {"it_IT.UTF-8",
       "riapri run: eseguita con errori: azienda 3 non riaperta: la sua inizializzazione non è "
       "riuscita: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    test::ScopedLanguage language(c.locale);
    // Each run starts from the closing year alone.
    for (const int n : {1, 3}) fs::remove_all(f.year_folder(n, 2024));
    EXPECT_EQ(run({"run", "--yes"}), session::kExitErrors) << err.str();
    std::string text = err.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string last = text.substr(text.rfind('\n') + 1);
    // A prefix test. The Italian expectation stops after "riuscita: ", so the field name is
    // checked separately on the next line.
    EXPECT_EQ(last.rfind(c.last, 0), 0u) << last;
    EXPECT_NE(last.find("Progr_20"), std::string::npos) << last;
    // Company 1 was reopened, so it is named in neither language.
    EXPECT_EQ(last.find("company 1"), std::string::npos) << last;
    EXPECT_EQ(last.find("azienda 1"), std::string::npos) << last;
    EXPECT_EQ(ArchiveSql(f.archive(1, 2024)).count("MOV_MAG"), 0);
  }
}

// A disk that fills up as the run writes its report: the run says which
// step failed and ends with errors, and names no report as written.
TEST_F(Program, AReportThatCannotBeWrittenIsToldAndNotListed) {
  // Only replacing a file whose name starts with "rapporto_" fails, so the archive copies and the
  // log are still written.
  test::FaultyHost full(test::machine_host());
  full.before = [](std::string_view operation, const fs::path& path) {
    if (operation == "replace_file" && path.filename().string().starts_with("rapporto_")) {
      throw platform::Error(platform::err::kDiskFull, "Disk full");
    }
  };
  // Set before run, which hands the pointer to program_main.
  host = &full;
  EXPECT_EQ(run({"run", "--yes"}), session::kExitErrors);
  const std::string all = out.str() + err.str();
  // The message carries the description given to the thrown error, together with the procedure and
  // the form.
  EXPECT_NE(all.find("Error 61 (Disk full) in procedure RAPPORTO_RIAPERTURA of Form frmRiapri"),
            std::string::npos)
      << all;
  EXPECT_TRUE(printed("riapertura archivi conclusa con errori!")) << all;
  EXPECT_FALSE(printed("riapertura archivi conclusa con successo!"));
  // No report is listed on standard output, while the log still is.
  EXPECT_EQ(out.str().find("report:"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("log:"), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(f.host(layout::report_file(f.installation.percorso_base, {2023}))));
  // The archives themselves were reopened.
  EXPECT_EQ(ArchiveSql(f.archive(1, 2024)).count("MOV_MAG"), 0);
}

// Done gives 0 and done with errors gives 1. Every other outcome gives 2, except Interrupted,
// which gives 128 plus the signal: 2 gives 130 and 15 gives 143.
TEST(ExitStatus, EveryOutcomeOfARun) {
  using run::Outcome;
  const struct {
    Outcome outcome;
    int signal;
    int status;
  } cases[] = {
      {Outcome::Done, 0, 0},          {Outcome::DoneWithErrors, 0, 1},
      {Outcome::NotConfirmed, 0, 2},  {Outcome::GeneralError, 0, 2},
      {Outcome::Stopped, 0, 2},       {Outcome::Refused, 0, 2},
      {Outcome::Interrupted, 2, 130}, {Outcome::Interrupted, 15, 143},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_status(c.outcome, c.signal), c.status)
        << "outcome " << static_cast<int>(c.outcome) << ", signal " << c.signal;
  }
}

TEST_F(Program, FailedSafetyCopyStops) {
  // Files may grow no larger than a few KiB: the copies of the archives
  // fail as on a full disk (the log's few lines still fit).
  rlimit old{};
  // The current limits are kept so they can be put back.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
  // process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 8192 bytes is the soft limit on file size for this process while run executes.
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = run({"run", "--yes"});
  // The limit and the handler are put back before the checks, so the test's own output is not
  // limited.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(status, 2) << err.str();
  EXPECT_TRUE(
      printed("[Zerbix] Copia di salvataggio non riuscita: nessun archivio è stato "
              "modificato."));
  // The copy failed before anything was changed, so no folder for the new year exists.
  EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
}

TEST_F(Program, WithoutYesAndWithoutATerminalTheAnswerIsNo) {
  // Without --yes the empty input answers No. The run ends with status 2 and creates neither Tmp
  // nor the new year's folder.
  EXPECT_EQ(run({"run"}), 2);
  EXPECT_FALSE(fs::exists(f.installation.host_base / "dati" / "Tmp"));
  EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
}

TEST_F(Program, DateGateRefusesOutsideTheNewYear) {
  // Closing year 2023 makes 2024 the new year, and 01/01/2025 lies outside it, so the run is
  // refused before anything prints "[Zerbix]" or creates Tmp.
  f.clock.set({2025, 1, 1, 0, 0, 0});
  EXPECT_EQ(run({"run", "--yes", "--closing-year", "2023"}), 2);
  EXPECT_NE(err.str().find("01/01/2025"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("2024"), std::string::npos);
  EXPECT_EQ(out.str().find("[Zerbix]"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.installation.host_base / "dati" / "Tmp"));

  // --closing-year moves the gate and every text with it; the installation
  // holds no 2024 archive, so the run stops before the safety copy.
  EXPECT_EQ(run({"run", "--yes", "--closing-year", "2024"}), 2);
  // Closing year 2024 makes 2025 the new year, which contains today, so the log is named for 2025.
  EXPECT_TRUE(fs::exists(f.installation.host_base / "dati" / "Tmp" / "log_Riapertura_2025.txt"));
  EXPECT_NE(out.str().find("[Zerbix] Nessuna azienda da riaprire per l'esercizio 2024"),
            std::string::npos)
      << out.str();
  // The safety copy folder is named for today's date, ddmmyyyy. It does not exist because the run
  // stopped first.
  EXPECT_FALSE(fs::exists(f.installation.host_base / "Copia_dati_01012025"));
}

TEST_F(Program, ServerSourceComesFromTheCommandLine) {
  // LOCAL would work; SERVER with a Null Percorso stops with the general error.
  ArchiveSql(f.host(layout::kSystemDatabase)).exec("update system set Percorso = null");
  // Percorso is set to null, so naming SERVER as the source ends in the general error and status
  // 2.
  EXPECT_EQ(run({"run", "--yes", "--source", "SERVER"}), 2);
  EXPECT_TRUE(printed("[Zerbix] ERRORE GENERALE, contattare l'assistenza!"));
}

// Each usage error gives status 64 and exactly one stderr line ending in "; try 'riapri --help'".
// A near miss gets a suggestion, while "frobnicate" gets none.
TEST_F(Program, WrongUsageIsOneLineWithASuggestion) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"run", "--yse"}, "riapri run: unknown option '--yse' (did you mean '--yes'?)"},
      {{"open-items", "--compnay", "1"},
       "riapri open-items: unknown option '--compnay' (did you mean '--company'?)"},
      {{"stok-recompute"},
       "riapri: unknown subcommand 'stok-recompute' (did you mean 'stock-recompute'?)"},
      {{"frobnicate"}, "riapri: unknown subcommand 'frobnicate'"},
      {{"help", "rn"}, "riapri help: unknown subcommand 'rn' (did you mean 'run'?)"},
      {{"run", "--company", "1"}, "riapri run: --company does not apply to this subcommand"},
      {{"stock-recompute", "--company", "11"},
       "riapri stock-recompute: --company: 11 is outside 1..10"},
      {{"opening-stock"}, "riapri opening-stock: --company N is required"},
      {{"--yes"}, "riapri: --yes does not apply to this subcommand"},
  };
  for (const auto& c : cases) {
    // false keeps the appended --drive and --config from changing what is parsed.
    EXPECT_EQ(run(c.args, false), 64) << c.said;
    EXPECT_EQ(err.str(), c.said + "; try 'riapri --help'\n");
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(Program, VersionIsOneLine) {
  EXPECT_EQ(run({"--version"}, false), 0);
  const std::string text = out.str();
  // The line starts with "riapri ".
  EXPECT_EQ(text.rfind("riapri ", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // It is longer than "riapri \n", so something follows the name.
  EXPECT_GT(text.size(), std::string("riapri \n").size());
  EXPECT_EQ(err.str(), "");
}

TEST_F(Program, DateGateAdviceFitsTheDate) {
  // After the new year: which --closing-year opens today's year.
  f.clock.set({2026, 12, 13, 9, 0, 0});
  EXPECT_EQ(run({"run", "--yes", "--closing-year", "2023"}), 2);
  EXPECT_EQ(err.str(),
            "riapri run: today (13/12/2026) lies outside the new year 2024: the rollover runs "
            "only within that year; to open 2026 use --closing-year 2025\n");
  // Before it: from which day it can be opened.
  f.clock.set({2025, 12, 30, 9, 0, 0});
  EXPECT_EQ(run({"run", "--yes", "--closing-year", "2025"}), 2);
  EXPECT_EQ(err.str(),
            "riapri run: today (30/12/2025) lies outside the new year 2026: the rollover runs "
            "only within that year; 2026 can be opened from 01/01/2026\n");
}

TEST_F(Program, WithoutATerminalSaysWhyTheAnswerIsNo) {
  // The reason goes to stderr, while the question itself is still printed on stdout.
  EXPECT_EQ(run({"run"}), 2);
  EXPECT_EQ(err.str(),
            "riapri: the question was answered No because standard input is not a terminal; "
            "--yes answers Yes\n");
  EXPECT_TRUE(
      printed("[Zerbix] Prima di continuare è preferibile scollegare tutti gli utenti\r\n"
              "Continuare?"));
}

TEST_F(Program, AFolderWithoutAnInstallationIsToldBeforeTheQuestion) {
  const fs::path empty = f.dir.path() / "empty";
  fs::create_directory(empty);
  const fs::path drive = f.dir.path() / "drive_c";
  // These cases carry their own --drive, so --config is added by hand below and run gets false.
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"run", "--yes", "--drive", "C=" + empty.string()},
       "riapri run: no installation of the product under " + empty.string() + ": looked for " +
           empty.string() + "/Program files/Zerbix Soluzioni Velmora/dati"},
      {{"run", "--yes", "--arvex", "--drive", "C=" + empty.string()},
       "riapri run: no installation of the product under " + empty.string() + ": looked for " +
           empty.string() + "/Program files/Arvex/dati"},
      {{"open-items", "--company", "1", "--drive", "C=" + (f.dir.path() / "nowhere").string()},
       "riapri open-items: no installation of the product under " +
           (f.dir.path() / "nowhere").string() + ": looked for " +
           (f.dir.path() / "nowhere").string() + "/Program files/Zerbix Soluzioni Velmora/dati"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--config", config.string()});
    // A missing installation is told with status 2, before anything reaches standard output.
    EXPECT_EQ(run(args, false), 2) << c.said;
    EXPECT_EQ(err.str(), c.said + "\n");
    EXPECT_EQ(out.str(), "");
  }
  // The product's data folder gone, the system database still there: the
  // message names the product's folder as it is on disk, never Arvex's.
  const fs::path data = f.installation.host_base / "dati";
  // The system database stays where it is while the product's data folder is moved away.
  fs::rename(data, f.dir.path() / "moved");
  EXPECT_EQ(run({"run", "--yes"}), 2);
  EXPECT_EQ(err.str(), "riapri run: no installation of the product under " + drive.string() +
                           ": looked for " + data.string() + "\n");
  // "rvex" catches the other product's name in either case.
  EXPECT_EQ(err.str().find("rvex"), std::string::npos);
  EXPECT_EQ(out.str(), "");
}

TEST_F(Program, CarryOverWithoutASystemDatabaseIsAGeneralError) {
  // opening-stock without the system database gives the general error and status 2.
  fs::remove(f.host(layout::kSystemDatabase));
  EXPECT_EQ(run({"opening-stock", "--company", "1"}), 2);
  EXPECT_TRUE(printed("[Zerbix] ERRORE GENERALE, contattare l'assistenza!"));
}

// Sets environment variables for one scope, putting back what was there.
class ScopedEnv {
 public:
  // Records the variable's value, or its absence, before removing it. The destructor sets back
  // only the names that had a value, so names that were unset stay unset.
  void unset(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
    }
  }

 private:
  // Each unset name, with the value it had or nullopt.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Program, WindowWithoutADisplayPointsToRun) {
  ScopedEnv env;
  // With no display variables set, a run without arguments cannot open a window.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.unset(name);
  // The run ends with status 2 and prints one stderr line that points to "riapri run".
  EXPECT_EQ(run({}, false), 2);
  const std::string text = err.str();
  EXPECT_NE(text.find("riapri run"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace riapri::cli
