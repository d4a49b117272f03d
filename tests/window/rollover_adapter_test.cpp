/*
 * Runs the whole rollover on a test installation built by RolloverFixture. It first calls
 * run::rollover directly with a Recorder observer, then goes through the window's run_rollover and
 * execute_from_window, which answer through a ScriptedShell that keeps every message box. Faults
 * come from the fixture's file system hooks, from a wrapping file system whose listing fails, or
 * from archives edited with ArchiveSql before the form loads. Each test then checks the Rollover
 * value, the boxes in order, the form's controls and event lines, and what changed on disk. By
 * default the tests expect companies 1 and 3, closing year 2023, to be reopened.
 */
#include "window/rollover_adapter.h"
#include "run/rollover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "layout/installation_layout.h"
#include "platform/os/error.h"
#include "support/archive_sql.h"
#include "support/rollover_fixture.h"
#include "window/load_step.h"
#include "window/run_preview.h"

namespace riapri::run {
namespace {

namespace fs = std::filesystem;
using test::ArchiveSql;
using test::RolloverFixture;
using window::Answer;
using window::Icon;

// Every window run opens with this confirmation box. CR LF separates the warning from the
// question.
const std::string kQuestion =
    "Prima di continuare è preferibile scollegare tutti gli utenti\r\nContinuare?";
// The text of the box shown when a run stops on a general error.
const std::string kGeneral = "ERRORE GENERALE, contattare l'assistenza!";

// Builds the name that the boxes and the summary are expected to show for company n, compared
// character for character.
std::string company_name(int n) { return "Ditta dell'Òrto & Figli S.r.l. n° " + std::to_string(n); }

// Collects only the texts, in the order the shell showed them; icons and titles are checked on
// their own.
std::vector<std::string> texts(const window::ScriptedShell& shell) {
  std::vector<std::string> out;
  for (const auto& m : shell.messages) out.push_back(m.text);
  return out;
}

// Matches whole lines in the form's event list, whose lines are stored lowered.
bool has_line(const window::Form& form, const std::string& line) {
  const auto& lines = form.events().lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a rollover observer hears, one word per event, in order.
class Recorder final : public RolloverObserver {
 public:
  // Returned by confirm(); set it to false to answer No.
  bool answer = true;
  std::vector<std::string> heard;
  std::vector<operation::Failure> failures;

  // Progress text is ignored, so heard holds only the events whose order is checked.
  void progress(const std::string&) override {}
  // Keeps the whole failure for field checks and adds a word to heard, so its place among the
  // other events can be found.
  void failed(const operation::Failure& failure) override {
    failures.push_back(failure);
    heard.push_back("failed " + failure.procedure);
  }
  bool confirm() override {
    heard.push_back("confirm");
    return answer;
  }
  void started() override { heard.push_back("started"); }
  void installation_settled(const operation::Installation& i) override {
    heard.push_back("installation " + i.base);
  }
  void log_file(const std::string& path) override { heard.push_back("log " + path); }
  void companies_found(const archive::Companies& c) override {
    heard.push_back("companies " + std::to_string(c.count()));
  }
  void safety_copy_starts() override { heard.push_back("copy"); }
  void company_started(int n) override { heard.push_back("start " + std::to_string(n)); }
  void company_named(int n, const std::string& name) override {
    heard.push_back("name " + std::to_string(n) + " " + name);
  }
  void company_finished(int n, bool opened) override {
    heard.push_back("finish " + std::to_string(n) + (opened ? " opened" : " not opened"));
  }
};

// Builds a local-source installation with the programs folder that load_form set, so the form must
// already be loaded.
RolloverOptions local_options(const window::Form& form) {
  RolloverOptions options;
  options.installation = {layout::Source::Local, false, form.CartellaProgrammi};
  return options;
}

// The rollover's own value and reports, without the window.
TEST(RolloverValue, ReturnsWhatItDidAndReportsItInOrder) {
  // f.load() builds and loads the window; here only its environment and programs folder are used.
  RolloverFixture f;
  const window::Form& form = f.load();
  Recorder recorder;
  std::vector<std::string> gated;

  // The gate gets the installation once it is settled, and returning true lets the run go on. It
  // must be called exactly once, with the settled base.
  const Rollover r = rollover(
      form.env(), local_options(form),
      [&](const operation::Installation& i) {
        gated.push_back(i.base);
        return true;
      },
      recorder);

  const std::string base = f.installation.percorso_base;
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(r.stop, StopReason::None);
  EXPECT_EQ(r.cause, "");
  // Companies 1 and 3 are opened, the two active companies that discovery reports below.
  EXPECT_EQ(r.opened, (std::vector<int>{1, 3}));
  ASSERT_TRUE(r.installation.has_value());
  EXPECT_EQ(r.installation->base, base);
  EXPECT_EQ(r.installation->workgroup_folder, f.installation.percorso_mdw);
  EXPECT_EQ(gated, std::vector<std::string>{base});
  // The safety copy's folder name is fixed by the fixture. The log and report paths are taken from
  // layout for the form's years, and the report text carries a result line.
  EXPECT_EQ(r.files.safety_copy, base + "Copia_dati_05032024");
  EXPECT_EQ(r.files.log, layout::log_file(base, form.env().years));
  EXPECT_EQ(r.files.report, layout::report_file(base, form.env().years));
  EXPECT_NE(r.files.report_text.find("Result: "), std::string::npos);
  // Order matters: confirm comes before started, the installation before the log, discovery before
  // the safety copy, and each company's start, name and finish come together before the next
  // company begins.
  const std::vector<std::string> expected = {"confirm",
                                             "started",
                                             "installation " + base,
                                             "log " + r.files.log,
                                             "companies 2",
                                             "copy",
                                             "start 1",
                                             "name 1 " + company_name(1),
                                             "finish 1 opened",
                                             "start 3",
                                             "name 3 " + company_name(3),
                                             "finish 3 opened"};
  EXPECT_EQ(recorder.heard, expected);
  EXPECT_TRUE(f.shell.messages.empty());  // the window's shell heard nothing
}

// Two ways to stop before anything changes: a gate that refuses once the installation is settled,
// and No at confirm before any other event.
TEST(RolloverValue, ARefusingGateOrANoTouchesNothing) {
  RolloverFixture f;
  const window::Form& form = f.load();
  Recorder refused;
  const Rollover r = rollover(
      form.env(), local_options(form), [](const operation::Installation&) { return false; },
      refused);
  EXPECT_EQ(r.outcome, Outcome::Refused);
  // Refused at the gate, before any log file was chosen.
  EXPECT_EQ(r.files.log, "");
  EXPECT_EQ(refused.heard,
            (std::vector<std::string>{"confirm", "started",
                                      "installation " + f.installation.percorso_base}));

  Recorder no;
  no.answer = false;
  // An empty gate is passed. The run stops at confirm, so the gate is never reached and no tmp
  // folder appears.
  const Rollover n = rollover(form.env(), local_options(form), {}, no);
  EXPECT_EQ(n.outcome, Outcome::NotConfirmed);
  EXPECT_FALSE(n.installation.has_value());
  EXPECT_EQ(no.heard, std::vector<std::string>{"confirm"});
  EXPECT_FALSE(fs::exists(f.installation.host_base / "dati" / "Tmp"));
}

// Dropping Progr_20 from company 1's closing-year counters makes its initialisation fail, while
// company 3 goes through.
TEST(RolloverValue, AFailedInitialisationIsReportedAndTheCompanyNotOpened) {
  RolloverFixture f;
  ArchiveSql(f.archive(1, 2023)).exec("alter table CONTATORI drop column Progr_20");
  const window::Form& form = f.load();
  Recorder recorder;

  const Rollover r = rollover(form.env(), local_options(form), {}, recorder);

  EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
  EXPECT_EQ(r.opened, std::vector<int>{3});
  ASSERT_EQ(recorder.failures.size(), 1u);
  EXPECT_EQ(recorder.failures[0].procedure, "INIZIALIZZAZIONE_FILE");
  const auto& heard = recorder.heard;
  // The failure is heard before company 1's finish, and that finish says it was not opened.
  const auto failed = std::find(heard.begin(), heard.end(), "failed INIZIALIZZAZIONE_FILE");
  ASSERT_NE(failed, heard.end());
  EXPECT_EQ(*(failed + 1), "finish 1 not opened");
}

// A file system whose listing fails for one company's folders, as a disk
// that cannot be read there.
class ListingFails final : public platform::fs::FileSystem {
 public:
  // Forwards every call to real, except dir on a path that contains company_. There it throws the
  // path/file access error, so only the listing of that company's folders fails.
  ListingFails(platform::fs::FileSystem& real, std::string company)
      : real_(real), company_(std::move(company)) {}
  const platform::fs::PathMap& paths() const override { return real_.paths(); }
  platform::fs::Host& host() override { return real_.host(); }
  bool folder_exists(std::string_view path) override { return real_.folder_exists(path); }
  std::string dir(std::string_view path, int attributes) override {
    // The company text may appear anywhere in the path.
    if (path.find(company_) != std::string_view::npos) {
      throw platform::Error(platform::err::kPathFileAccess, "Path/File access error");
    }
    return real_.dir(path, attributes);
  }
  void make_folder(std::string_view path) override { real_.make_folder(path); }
  void copy_folder(std::string_view source, std::string_view destination,
                   const platform::fs::CopyProgress& progress,
                   platform::fs::FileSnapshots* snapshots) override {
    real_.copy_folder(source, destination, progress, snapshots);
  }
  void copy_folder_whole(std::string_view source, std::string_view destination,
                         const platform::fs::CopyProgress& progress,
                         platform::fs::FileSnapshots* snapshots) override {
    real_.copy_folder_whole(source, destination, progress, snapshots);
  }
  std::unique_ptr<platform::fs::TextFile> open_append(std::string_view path) override {
    return real_.open_append(path);
  }

 private:
  platform::fs::FileSystem& real_;
  std::string company_;
};

// The discovery fails at company 5: that failure is an error of the run,
// and companies 1 and 3, found before it, are opened all the same. The
// window keeps the count it showed.
TEST(Rollover, ADiscoveryFailurePassesOverThatCompanyAloneAndTheOthersGoOn) {
  // Companies 1, 3 and 5. The form is built by hand rather than by f.load(), so its environment
  // can carry the failing file system.
  auto options = RolloverFixture::default_options();
  options.companies = {1, 3, 5};
  RolloverFixture f(options);
  ListingFails listing(*f.fs, "Azienda_5");
  // The fixture's clock, version and settings are reused, so the listing is the only thing that
  // differs from a normal run.
  window::Environment env;
  env.fs = &listing;
  env.clock = &f.clock;
  env.version = &f.version;
  env.settings = f.settings;
  window::Form form(std::move(env));
  window::load_form(form);

  const Rollover r = window::run_rollover(form, f.shell);

  EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
  EXPECT_EQ(r.opened, (std::vector<int>{1, 3}));
  // The discovery error box comes first. Company 5 is then passed over with an empty name, which
  // leaves two spaces before NON; companies 1 and 3 follow, and the final box reports errors.
  const std::vector<std::string> expected = {
      kQuestion,
      "Error 75 (Path/File access error) in procedure CONTROLLO_AZIENDE of Form frmRiapri",
      // Company 5, whose name could not be read, is passed over and told.
      "Riapertura nuovo esercizio per L'azienda:  NON eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " eseguita",
      "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi"};
  EXPECT_EQ(texts(f.shell), expected);
  EXPECT_EQ(form.lblNumAzienda.caption, "2");  // the companies found
  EXPECT_EQ(form.ContaAziende, 2);
  // Company 5's slot stays empty because its archive was never recorded.
  EXPECT_EQ(form.ElencoAziende[5], "");
}

// A clean run with the default companies, checked through the boxes, the controls, the archives,
// the safety copy, the event list and the log file.
TEST(Rollover, OpensTheNewYearForEveryActiveCompany) {
  RolloverFixture f;
  auto& form = f.load();
  ASSERT_TRUE(form.cmd.enabled);

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Done);

  const std::vector<std::string> expected = {
      kQuestion, "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " eseguita",
      "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE"};
  EXPECT_EQ(texts(f.shell), expected);
  // Four boxes: the question, one per company, and the final one. The final box has a title
  // different from the others.
  ASSERT_EQ(f.shell.messages.size(), 4u);
  EXPECT_EQ(f.shell.messages[0].icon, Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[0].buttons, window::Buttons::YesNo);
  EXPECT_EQ(f.shell.messages[0].title, "Zerbix");
  EXPECT_EQ(f.shell.messages[1].icon, Icon::Information);
  EXPECT_EQ(f.shell.messages[1].title, "Zerbix");
  EXPECT_EQ(f.shell.messages[3].title, "Zerbix 2005");
  EXPECT_EQ(f.shell.messages[3].icon, Icon::Information);

  EXPECT_EQ(form.progress(), "RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");
  EXPECT_FALSE(form.cmd.enabled);
  EXPECT_TRUE(form.cmdChiudi.enabled);
  // After success both year boxes are locked and cmd is disabled, while Chiudi stays enabled.
  EXPECT_TRUE(form.txtDbNew.locked);
  EXPECT_TRUE(form.txtDbOld.locked);
  EXPECT_EQ(form.chkCopia.value, 1);
  EXPECT_EQ(form.chkInizializzazione.value, 1);
  // The last company worked was 3, and two companies were counted.
  EXPECT_EQ(form.lblAziendaLavorata.caption, "3");
  EXPECT_EQ(form.lblNumAzienda.caption, "2");
  EXPECT_EQ(form.PercorsoBase, f.installation.percorso_base);
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);

  // For each reopened company the new-year archive has no MOV_MAG or MOV_IVA rows and both
  // counters at zero. It has as many MOV_CONT rows as the closing year, which keeps its own
  // MOV_MAG rows.
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    ArchiveSql closing(f.archive(n, 2023));
    ArchiveSql next(f.archive(n, 2024));
    EXPECT_GT(closing.count("MOV_MAG"), 0);
    EXPECT_EQ(next.count("MOV_MAG"), 0);
    EXPECT_EQ(next.count("MOV_IVA"), 0);
    EXPECT_EQ(next.integer("select Progr_Mov_Mag from CONTATORI"), 0);
    EXPECT_EQ(next.integer("select Progr_20 from CONTATORI"), 0);
    EXPECT_EQ(next.count("MOV_CONT"), closing.count("MOV_CONT"));
  }
  // The safety copy holds company 1's closing-year archive but no new-year folder, so it was taken
  // before any new-year folder existed.
  const fs::path copy = f.host(f.installation.percorso_base + "Copia_dati_05032024");
  EXPECT_TRUE(fs::is_regular_file(copy / "esercizi" / "Azienda_1" / "2023" / "dati.mdb"));
  EXPECT_FALSE(fs::exists(copy / "esercizi" / "Azienda_1" / "2024"));

  EXPECT_TRUE(has_line(form, "backup di sicurezza degli archivi in corso..."));
  EXPECT_TRUE(has_line(form, "ripristino magazzino azienda n. 3 in corso..."));
  EXPECT_EQ(form.events().lines().back(), "riapertura archivi conclusa con successo!");

  // The log file holds every event line, quoted, CR LF ended.
  std::ifstream log(f.host(f.installation.percorso_base + "dati\\tmp\\log_Riapertura_2024.txt"),
                    std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(log)), {});
  // The log lies under the base in dati\tmp and holds the initialisation's progress lines as well
  // as the final one.
  EXPECT_NE(content.find("\"sto resettando i progressivi...\"\r\n"), std::string::npos);
  EXPECT_NE(content.find("\"riapertura archivi conclusa con successo!\"\r\n"), std::string::npos);
}

// The company counter belongs to a run: a second run in the same window
// shows its own count, not the sum of both.
TEST(Rollover, ASecondRunInTheSameWindowCountsItsOwnCompanies) {
  RolloverFixture f;
  auto& form = f.load();
  // The first run's result is not checked; it only has to leave ContaAziende at 2.
  window::run_rollover(form, f.shell);
  ASSERT_EQ(form.ContaAziende, 2);

  // A second run on the same window, after the first has finished.
  window::run_rollover(form, f.shell);

  EXPECT_EQ(form.ContaAziende, 2);
  EXPECT_EQ(form.lblNumAzienda.caption, "2");
}

// No at the first box stops the run before the installation is settled. No base is stored, no
// event line is written, and no tmp folder, safety copy or new-year folder exists.
TEST(Rollover, NoAtTheQuestionTouchesNothing) {
  RolloverFixture f;
  auto& form = f.load();
  f.shell.queue_answer(Answer::No);

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::NotConfirmed);

  EXPECT_EQ(texts(f.shell), std::vector<std::string>{kQuestion});
  EXPECT_TRUE(form.cmd.enabled);
  EXPECT_TRUE(form.cmdChiudi.enabled);
  EXPECT_FALSE(form.txtDbNew.locked);
  EXPECT_TRUE(form.events().lines().empty());
  EXPECT_EQ(form.PercorsoBase, "");
  const fs::path base = f.installation.host_base;
  EXPECT_FALSE(fs::exists(base / "dati" / "Tmp"));
  EXPECT_FALSE(fs::exists(base / "Copia_dati_05032024"));
  EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
}

// Only company 4 is configured and its closing-year archive is removed, so discovery finds no
// company.
TEST(Rollover, NoActiveCompanyStopsBeforeTheSafetyCopy) {
  auto options = RolloverFixture::default_options();
  options.companies = {4};
  RolloverFixture f(options);
  fs::remove(f.archive(4, 2023));
  auto& form = f.load();

  // The outcome is Stopped, not an error. The box names the closing year and says nothing was
  // changed, and no safety copy or new-year folder is made.
  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Stopped);
  EXPECT_EQ(texts(f.shell),
            (std::vector<std::string>{kQuestion,
                                      "Nessuna azienda da riaprire per l'esercizio 2023: nessun "
                                      "archivio è stato modificato."}));
  EXPECT_EQ(f.shell.messages[1].icon, Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[1].title, "Zerbix");
  EXPECT_EQ(form.lblNumAzienda.caption, "0");
  EXPECT_EQ(form.progress(), "RIAPERTURA ARCHIVI ANNULLATA: NESSUNA AZIENDA TROVATA");
  EXPECT_TRUE(has_line(form, "riapertura archivi annullata: nessuna azienda trovata"));
  EXPECT_TRUE(form.cmdChiudi.enabled);
  EXPECT_EQ(f.shell.pointer, window::Pointer::Default);
  EXPECT_FALSE(fs::exists(f.installation.host_base / "Copia_dati_05032024"));
  EXPECT_FALSE(fs::exists(f.year_folder(4, 2024)));
}

// Companies given as 5, 2 are still worked as 2 then 5, so the boxes and warehouse lines follow
// the company number, not the order of the options.
TEST(Rollover, VisitsCompaniesTwoAndFiveInOrder) {
  auto options = RolloverFixture::default_options();
  options.companies = {5, 2};
  RolloverFixture f(options);
  auto& form = f.load();

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Done);
  ASSERT_EQ(f.shell.messages.size(), 4u);
  EXPECT_EQ(f.shell.messages[1].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(2) + " eseguita");
  EXPECT_EQ(f.shell.messages[2].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(5) + " eseguita");
  const auto& lines = form.events().lines();
  const auto two =
      std::find(lines.begin(), lines.end(), "ripristino magazzino azienda n. 2 in corso...");
  const auto five =
      std::find(lines.begin(), lines.end(), "ripristino magazzino azienda n. 5 in corso...");
  EXPECT_LT(two, five);
  EXPECT_NE(five, lines.end());
  EXPECT_EQ(form.lblAziendaLavorata.caption, "5");
  // ElencoAziende is indexed by company number. An active company's slot holds its closing-year
  // archive path followed by *ATTIVA.
  EXPECT_EQ(form.ElencoAziende[2],
            layout::archive_path(f.installation.percorso_base, 2, 2023) + "*ATTIVA");
}

// A server root with source index 1: the base is the stored server path exactly as given, trailing
// backslash included, while the workgroup file is still the local one.
TEST(Rollover, ServerTakesTheStoredPercorsoVerbatim) {
  auto options = RolloverFixture::default_options();
  options.root = installation::Root::Server;
  options.server_root = "C:\\Server\\Prodotto\\";
  RolloverFixture f(options);
  auto& form = f.load();
  form.cmbSorgente_index = 1;

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Done);
  EXPECT_EQ(form.PercorsoBase, "C:\\Server\\Prodotto\\");
  // The workgroup file stays the local one.
  EXPECT_EQ(form.PercorsoMdw,
            "c:\\Program files\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw");
  EXPECT_EQ(ArchiveSql(f.archive(3, 2024)).count("MOV_MAG"), 0);
}

// With Percorso null and the server source chosen, the run fails after cmd has been disabled. The
// general error box is the second box, and Chiudi is enabled again.
TEST(Rollover, NullPercorsoWithServerIsAGeneralErrorAfterTheButtonsAreDisabled) {
  RolloverFixture f;
  {
    // The inner block closes the system database before the form loads.
    ArchiveSql system(f.host(layout::kSystemDatabase));
    system.exec("update system set Percorso = null");
  }
  auto& form = f.load();
  form.cmbSorgente_index = 1;

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::GeneralError);
  ASSERT_EQ(f.shell.messages.size(), 2u);
  EXPECT_EQ(f.shell.messages[1].text, kGeneral);
  EXPECT_EQ(f.shell.messages[1].icon, Icon::Critical);
  EXPECT_EQ(f.shell.messages[1].title, "Zerbix");
  EXPECT_FALSE(form.cmd.enabled);
  // The window never traps its user: Chiudi is enabled again.
  EXPECT_TRUE(form.cmdChiudi.enabled);
  EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
}

// With no row in the system table the run stops before either button changes, so both stay
// enabled.
TEST(Rollover, SystemDatabaseWithoutRowStopsBeforeTheButtonsChange) {
  RolloverFixture f;
  {
    ArchiveSql system(f.host(layout::kSystemDatabase));
    system.exec("delete from system");
  }
  auto& form = f.load();

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::GeneralError);
  EXPECT_EQ(f.shell.messages.back().text, kGeneral);
  EXPECT_TRUE(form.cmd.enabled);
  EXPECT_TRUE(form.cmdChiudi.enabled);
}

// A closing-year archive the run could not use is found before any copy:
// its company is passed over with its box, and the others are reopened.
TEST(Rollover, CompanyWithoutItsAziendeRowIsPassedOverBeforeAnyCopy) {
  RolloverFixture f;
  {
    ArchiveSql archive(f.archive(3, 2023));
    // Company 3's closing-year archive loses its AZIENDE row, so the run passes that company over
    // before any copy is made.
    archive.exec("delete from AZIENDE");
  }
  auto& form = f.load();

  const Rollover r = window::run_rollover(form, f.shell);
  EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
  EXPECT_EQ(r.opened, std::vector<int>{1});
  const std::vector<std::string> expected = {
      kQuestion, "Riapertura nuovo esercizio per L'azienda:  NON eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " eseguita",
      "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi"};
  EXPECT_EQ(texts(f.shell), expected);
  // The event line gives the reason in full, lowered like every event line.
  EXPECT_TRUE(has_line(form,
                       "azienda n. 3 non riaperta: l'archivio dell'esercizio 2023 non è "
                       "utilizzabile (aziende has no row for azienda_3)"));
  // Passed over before the box of the safety copy's step: nothing copied.
  EXPECT_FALSE(fs::exists(f.year_folder(3, 2024)));
  EXPECT_TRUE(form.cmdChiudi.enabled);
}

// A full disk hits every copy whose destination is the safety copy folder.
TEST(Rollover, FailedSafetyCopyStopsBeforeAnyArchiveChanges) {
  RolloverFixture f;
  // The disk fills up during the safety copy.
  f.fs->before_copy = [](std::string_view, std::string_view destination) {
    if (destination.find("Copia_dati_") != std::string_view::npos) {
      throw platform::Error(platform::err::kDiskFull, "Disk full");
    }
  };
  auto& form = f.load();

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Stopped);

  // Three boxes: the question, an error box naming COPIO_CARTELLA with no icon, and a critical box
  // saying nothing was changed.
  ASSERT_EQ(f.shell.messages.size(), 3u);
  EXPECT_NE(f.shell.messages[1].text.find(") in procedure COPIO_CARTELLA of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[1].icon, Icon::None);
  EXPECT_EQ(f.shell.messages[2].text,
            "Copia di salvataggio non riuscita: nessun archivio è stato modificato.");
  EXPECT_EQ(f.shell.messages[2].icon, Icon::Critical);
  EXPECT_EQ(f.shell.messages[2].title, "Zerbix");
  EXPECT_EQ(form.progress(), "RIAPERTURA ARCHIVI ANNULLATA: COPIA DI SALVATAGGIO NON RIUSCITA");
  EXPECT_TRUE(form.cmdChiudi.enabled);
  // After this stop through run_rollover, cmd stays disabled. The same fault through
  // execute_from_window, further down, enables it again.
  EXPECT_FALSE(form.cmd.enabled);
  EXPECT_FALSE(fs::exists(f.year_folder(1, 2024)));
  EXPECT_FALSE(fs::exists(f.year_folder(3, 2024)));
}

TEST(Rollover, SkippedCreationLeavesTheExistingNewYearArchiveAlone) {
  RolloverFixture f;
  // Company 3 already has a new-year archive (made by hand) with movements.
  fs::create_directories(f.year_folder(3, 2024));
  fs::copy_file(f.archive(3, 2023), f.archive(3, 2024));
  const long long movements = ArchiveSql(f.archive(3, 2024)).count("MOV_MAG");
  ASSERT_GT(movements, 0);
  // Its closing-year folder vanishes between discovery and creation.
  f.fs->before_copy = [](std::string_view source, std::string_view) {
    if (source.find("Azienda_3") != std::string_view::npos) {
      throw platform::Error(platform::err::kPathNotFound, "Path not found");
    }
  };
  auto& form = f.load();

  // Company 3 is not reopened and its existing new-year archive keeps all its movements; company 1
  // is reopened as usual.
  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::DoneWithErrors);

  const std::vector<std::string> expected = {
      kQuestion, "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " NON eseguita",
      "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi"};
  EXPECT_EQ(texts(f.shell), expected);
  EXPECT_EQ(f.shell.messages[2].icon, Icon::Critical);
  EXPECT_EQ(f.shell.messages[2].title, "Zerbix");
  // The company's failure box is critical, and the final box shows the exclamation icon because a
  // company failed.
  EXPECT_EQ(f.shell.messages[3].icon, Icon::Exclamation);
  EXPECT_EQ(f.shell.messages[3].title, "Zerbix 2005");
  EXPECT_EQ(form.progress(), "RIAPERTURA ARCHIVI CONCLUSA CON ERRORI!");
  EXPECT_EQ(ArchiveSql(f.archive(3, 2024)).count("MOV_MAG"), movements);
  EXPECT_EQ(ArchiveSql(f.archive(1, 2024)).count("MOV_MAG"), 0);
  EXPECT_TRUE(form.cmdChiudi.enabled);
}

// A plain file where company 1's new-year folder should go blocks the copy. The file is left in
// place, and company 3 still goes through.
TEST(Rollover, ACompanyWhoseNewYearFolderIsInTheWayIsPassedOverAndTheOthersGoOn) {
  RolloverFixture f;
  // Company 1's new-year folder is a file: the run cannot copy there.
  fs::create_directories(f.year_folder(1, 2024).parent_path());
  std::ofstream(f.year_folder(1, 2024)) << "in the way";
  auto& form = f.load();

  const Rollover r = window::run_rollover(form, f.shell);
  EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
  EXPECT_EQ(r.opened, std::vector<int>{3});
  const std::vector<std::string> expected = {
      kQuestion, "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " NON eseguita",
      "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " eseguita",
      "APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi"};
  EXPECT_EQ(texts(f.shell), expected);
  EXPECT_TRUE(fs::is_regular_file(f.year_folder(1, 2024)));
  EXPECT_EQ(ArchiveSql(f.archive(3, 2024)).count("MOV_MAG"), 0);
}

// A copy that fails for one company leaves the next one copied and opened.
TEST(Rollover, ACopyErrorIsReportedAndTheNextCompanyIsStillReopened) {
  // Copies from company 1 fail on a full disk. That gives five boxes: the question, the
  // CREO_NUOVO_ANNO error box, company 1 not done, company 3 done, and the final box.
  RolloverFixture f;
  f.fs->before_copy = [](std::string_view source, std::string_view) {
    if (source.find("Azienda_1") != std::string_view::npos) {
      throw platform::Error(platform::err::kDiskFull, "Disk full");
    }
  };
  auto& form = f.load();

  const Rollover r = window::run_rollover(form, f.shell);
  EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
  EXPECT_EQ(r.opened, std::vector<int>{3});
  ASSERT_EQ(f.shell.messages.size(), 5u);
  EXPECT_NE(f.shell.messages[1].text.find(") in procedure CREO_NUOVO_ANNO of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[2].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " NON eseguita");
  EXPECT_EQ(f.shell.messages[3].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " eseguita");
  // The report names the company not reopened and why.
  EXPECT_NE(r.files.report_text.find("  not reopened: its closing-year folder was not copied"),
            std::string::npos)
      << r.files.report_text;
  // The error box is an event as well.
  EXPECT_TRUE(
      has_line(form, "error 61 (disk full) in procedure creo_nuovo_anno of form frmriapri"));
}

// Company 1's initialisation fails on the missing counter. Its new-year archive keeps as many
// MOV_MAG rows as the closing year, so none of the initialisation's changes remain.
TEST(Rollover, InitialisationErrorGivesNonEseguitaAndTheNextCompanyFollows) {
  RolloverFixture f;
  {
    ArchiveSql archive(f.archive(1, 2023));
    archive.exec("alter table CONTATORI drop column Progr_20");
  }
  auto& form = f.load();

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::DoneWithErrors);
  ASSERT_EQ(f.shell.messages.size(), 5u);
  EXPECT_NE(f.shell.messages[1].text.find("in procedure INIZIALIZZAZIONE_FILE of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[2].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " NON eseguita");
  EXPECT_EQ(f.shell.messages[3].text,
            "Riapertura nuovo esercizio per L'azienda: " + company_name(3) + " eseguita");
  // Nothing of company 1's initialisation reached its archive.
  EXPECT_EQ(ArchiveSql(f.archive(1, 2024)).count("MOV_MAG"),
            ArchiveSql(f.archive(1, 2023)).count("MOV_MAG"));
}

// A company whose copy or initialisation fails is named with its own cause
// in the run's result and in the summary after the final box; the other
// company is reopened and named nowhere as failed.
TEST(Rollover, TheSummaryNamesEachFailedCompanyWithItsCause) {
  // Each case sets one fault on company 1 and gives the prefix that company's reason must start
  // with.
  const struct {
    const char* what;
    std::function<void(RolloverFixture&)> fault;
    std::string reason;
  } cases[] = {
      {"copy onto a full disk",
       [](RolloverFixture& f) {
         f.fs->before_copy = [](std::string_view source, std::string_view destination) {
           // Copies into the safety copy folder are spared, so only the company's own new-year
           // copy fails.
           if (source.find("Azienda_1") != std::string_view::npos &&
               destination.find("Copia_dati_") == std::string_view::npos) {
             throw platform::Error(platform::err::kDiskFull, "Disk full");
           }
         };
       },
       "its closing-year folder was not copied into the new year: Disk full"},
      {"initialisation over a counter that is missing",
       [](RolloverFixture& f) {
         ArchiveSql(f.archive(1, 2023)).exec("alter table CONTATORI drop column Progr_20");
       },
       "its initialisation failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RolloverFixture f;
    c.fault(f);
    auto& form = f.load();

    // The last box shown by execute_from_window carries the summary checked below.
    const Rollover r = window::execute_from_window(form, f.shell);

    EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
    ASSERT_EQ(r.companies.size(), 2u);
    EXPECT_EQ(r.companies[0].number, 1);
    EXPECT_EQ(r.companies[0].outcome, CompanyOutcome::Failed);
    // rfind(prefix, 0) == 0 is true only when the reason starts with the prefix.
    EXPECT_EQ(r.companies[0].reason.rfind(c.reason, 0), 0u) << r.companies[0].reason;
    EXPECT_EQ(r.companies[1].number, 3);
    EXPECT_EQ(r.companies[1].outcome, CompanyOutcome::Reopened);
    EXPECT_EQ(r.companies[1].reason, "");
    // The failure's own description, as its error box showed it.
    ASSERT_GE(f.shell.messages.size(), 2u);
    const std::string& box = f.shell.messages[1].text;
    // The cause is whatever follows the prefix's last ": ". For the copy case that ": " comes just
    // before "Disk full", so the cause starts there; for the initialisation case it is everything
    // after "failed: ". The error box must show that cause in parentheses.
    const std::string cause = r.companies[0].reason.substr(c.reason.rfind(": ") + 2);
    EXPECT_FALSE(cause.empty());
    EXPECT_NE(box.find("(" + cause + ")"), std::string::npos) << box << "\n" << cause;

    const std::string& summary = f.shell.messages.back().text;
    // Only company 3 is listed as reopened. Each summary line ends in a newline, and company 3 is
    // never called not reopened.
    EXPECT_NE(summary.find("Companies reopened: 3\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Company 1 not reopened: " + r.companies[0].reason + "\n"),
              std::string::npos)
        << summary;
    EXPECT_EQ(summary.find("Company 3 not reopened"), std::string::npos) << summary;
    // The report says the same of company 1.
    EXPECT_NE(r.files.report_text.find("not reopened: " + r.companies[0].reason), std::string::npos)
        << r.files.report_text;
    // The product's own boxes and lines are unchanged.
    EXPECT_EQ(f.shell.messages[2].text,
              "Riapertura nuovo esercizio per L'azienda: " + company_name(1) + " NON eseguita");
    EXPECT_EQ(form.progress(), "RIAPERTURA ARCHIVI CONCLUSA CON ERRORI!");
  }
}

// A company the plan passes over is named in the summary with the plan's
// reason, a run where every company was reopened names none, and one whose
// report failed says a step reported an error.
TEST(Rollover, TheSummaryNamesACompanyPassedOverAndClaimsNoSuccessAfterAnError) {
  {
    RolloverFixture f;
    // With no AZIENDE row, company 3 is passed over by the plan, and the summary names it with the
    // plan's own reason.
    ArchiveSql(f.archive(3, 2023)).exec("delete from AZIENDE");
    auto& form = f.load();
    const Rollover r = window::execute_from_window(form, f.shell);
    ASSERT_EQ(r.companies.size(), 2u);
    EXPECT_EQ(r.companies[1].outcome, CompanyOutcome::PassedOver);
    const std::string& summary = f.shell.messages.back().text;
    EXPECT_NE(summary.find("Company 3 not reopened: " + r.companies[1].reason + "\n"),
              std::string::npos)
        << summary;
    // The plan's reason keeps the table and company names in their stored case, unlike the lowered
    // event line.
    EXPECT_NE(r.companies[1].reason.find("AZIENDE has no row for Azienda_3"), std::string::npos)
        << r.companies[1].reason;
  }
  {
    RolloverFixture f;
    auto& form = f.load();
    const Rollover r = window::execute_from_window(form, f.shell);
    EXPECT_EQ(r.outcome, Outcome::Done);
    const std::string& summary = f.shell.messages.back().text;
    EXPECT_NE(summary.find("Companies reopened: 1, 3\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("not reopened"), std::string::npos) << summary;
  }
  {
    // Every company reopened, but the report meets a full disk: the summary
    // does not read as a success.
    RolloverFixture f;
    // Only replacing a file whose name starts with rapporto_ fails. Every company is reopened, but
    // the failed report turns the outcome into DoneWithErrors.
    f.fs->faulty_host.before = [](std::string_view operation, const fs::path& path) {
      if (operation == "replace_file" && path.filename().string().starts_with("rapporto_")) {
        throw platform::Error(platform::err::kDiskFull, "Disk full");
      }
    };
    auto& form = f.load();
    const Rollover r = window::execute_from_window(form, f.shell);
    EXPECT_EQ(r.outcome, Outcome::DoneWithErrors);
    const std::string& summary = f.shell.messages.back().text;
    EXPECT_NE(summary.find("Companies reopened: 1, 3\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Every company was reopened, but a step reported an error"),
              std::string::npos)
        << summary;
  }
}

// The box that ends a run says what to do next and offers it as buttons:
// the carry-overs and Verifica after a run that went through; after a
// company failed on a full disk, the cause in plain words, the way out and
// Ripristina...; ESEGUI is back so that the run can be made again. The
// report's last line of each company says its carry-overs are still to do.
TEST(Rollover, TheEndOfARunSaysWhatToDoNextAndOffersIt) {
  {
    RolloverFixture f;
    auto& form = f.load();
    // The shell is told to choose CarryOvers in the final box, and form.next_step records that
    // choice.
    f.shell.queue_step(window::NextStep::CarryOvers);
    const Rollover r = window::execute_from_window(form, f.shell);
    ASSERT_EQ(r.outcome, Outcome::Done);
    const auto& end = f.shell.messages.back();
    EXPECT_EQ(end.steps, (std::vector<window::NextStep>{window::NextStep::CarryOvers,
                                                        window::NextStep::Verification}));
    EXPECT_EQ(end.icon, Icon::Information);
    EXPECT_NE(end.text.find("Next: carry the opening stock and the open items over with Riporti "
                            "di apertura..., then check the new year with Verifica."),
              std::string::npos)
        << end.text;
    EXPECT_EQ(form.next_step, window::NextStep::CarryOvers);
    EXPECT_FALSE(form.cmd.enabled);  // nothing left to run again
    // Each company's block in the report runs from "Company n: " to the next blank line, and it
    // must end by saying the carry-overs are still to do.
    for (const char* company : {"Company 1: ", "Company 3: "}) {
      const auto at = r.files.report_text.find(company);
      ASSERT_NE(at, std::string::npos) << r.files.report_text;
      // If no blank line follows, next is npos and substr takes the rest of the report.
      const auto next = r.files.report_text.find("\n\n", at);
      const std::string block = r.files.report_text.substr(at, next - at);
      EXPECT_TRUE(block.ends_with("reopened, carry-overs not done yet")) << block;
    }
  }
  {
    // A full disk on company 1's own copy. The final box gets the exclamation icon, the cause and
    // what to do, and Restore after the other two steps. No choice is queued, so next_step stays
    // None.
    RolloverFixture f;
    f.fs->before_copy = [](std::string_view source, std::string_view destination) {
      if (source.find("Azienda_1") != std::string_view::npos &&
          destination.find("Copia_dati_") == std::string_view::npos) {
        throw platform::Error(platform::err::kDiskFull, "Disk full");
      }
    };
    auto& form = f.load();
    const Rollover r = window::execute_from_window(form, f.shell);
    ASSERT_EQ(r.outcome, Outcome::DoneWithErrors);
    EXPECT_EQ(r.companies[0].error, platform::err::kDiskFull);
    const auto& end = f.shell.messages.back();
    EXPECT_EQ(end.icon, Icon::Exclamation);
    EXPECT_NE(end.text.find("Company 1 not reopened: "), std::string::npos) << end.text;
    EXPECT_NE(end.text.find("  Cause: the disk is full.\n"), std::string::npos) << end.text;
    EXPECT_NE(end.text.find("What to do: free some space on the disk and run again (ESEGUI), or "
                            "put the safety copy back with Ripristina..."),
              std::string::npos)
        << end.text;
    EXPECT_EQ(end.steps, (std::vector<window::NextStep>{window::NextStep::CarryOvers,
                                                        window::NextStep::Verification,
                                                        window::NextStep::Restore}));
    EXPECT_EQ(form.next_step, window::NextStep::None);  // Close
    // cmd is enabled again so the run can be repeated once space is freed.
    EXPECT_TRUE(form.cmd.enabled);
  }
}

// A safety copy that fails on a full disk: the window's box says so in
// plain words and how to go on, and ESEGUI is back.
TEST(Rollover, AFailedSafetyCopyOnAFullDiskSaysSoAndHowToGoOn) {
  RolloverFixture f;
  f.fs->before_copy = [](std::string_view, std::string_view destination) {
    if (destination.find("Copia_dati_") != std::string_view::npos) {
      throw platform::Error(platform::err::kDiskFull, "Disk full");
    }
  };
  auto& form = f.load();
  const Rollover r = window::execute_from_window(form, f.shell);
  ASSERT_EQ(r.outcome, Outcome::Stopped);
  // The error code reaches the Rollover value, and the last box adds a cause and a next step after
  // the product's own sentence.
  EXPECT_EQ(r.error, platform::err::kDiskFull);
  EXPECT_EQ(f.shell.messages.back().text,
            "Copia di salvataggio non riuscita: nessun archivio è stato modificato.\n"
            "Cause: the disk is full.\n"
            "What to do: free some space on the disk, then run again (ESEGUI).");
  EXPECT_TRUE(form.cmd.enabled);
  EXPECT_TRUE(form.cmdChiudi.enabled);
}

// No company has an archive of the closing year the window shows, but of
// an earlier one: the refusal names the years found, then a question offers
// the newest; answered Yes, the window starts again on it and its run goes.
TEST(Rollover, NoArchiveOfTheClosingYearOffersTheNewestYearFound) {
  RolloverFixture f;
  auto& form = f.load();
  // Choosing 2024 as the closing year leaves no archive for it, since the archives found are of
  // 2023.
  form.choose_years(layout::Years{2024});
  f.shell.queue_answer(Answer::No);   // the refusal: any answer is No
  f.shell.queue_answer(Answer::Yes);  // open 2023
  const Rollover r = window::execute_from_window(form, f.shell);

  ASSERT_GE(f.shell.messages.size(), 3u);
  // The first box's yes_refused text names the years found and the command-line option that would
  // open the newest.
  EXPECT_NE(
      f.shell.messages[0].yes_refused.find("no company archive for the closing year 2024 under "),
      std::string::npos)
      << f.shell.messages[0].yes_refused;
  EXPECT_TRUE(f.shell.messages[0].yes_refused.ends_with(
      "; archives were found for the years 2023: to open the newest, start riapri with "
      "--closing-year 2023"))
      << f.shell.messages[0].yes_refused;
  EXPECT_EQ(f.shell.messages[1].text,
            "No company has an archive of the closing year 2024; the newest closing year with "
            "archives is 2023.\nOpen the closing year 2023 (new year 2024)?");
  EXPECT_EQ(f.shell.messages[1].buttons, window::Buttons::YesNo);
  EXPECT_EQ(f.shell.messages[2].text, kQuestion);
  // After Yes the window has switched to closing year 2023, and the run then starts from the usual
  // question, the third box.
  EXPECT_EQ(form.env().years.closing, 2023);
  EXPECT_EQ(form.txtDbOld.caption, "2023");
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_TRUE(fs::exists(f.year_folder(1, 2024)));
}

// An archive the product has open is named in the question itself, by
// company and year, with the user and computer its lock file names.
TEST(Rollover, TheQuestionNamesAnArchiveInUseByCompanyWithItsUserAndComputer) {
  RolloverFixture f;
  {
    // Writes a 64-byte lock file beside company 1's closing-year archive, with the computer name
    // at offset 0, the user at offset 32 and zeros elsewhere.
    std::string record(64, '\0');
    record.replace(0, 5, "PC-01");
    record.replace(32, 5, "mario");
    std::ofstream(f.archive(1, 2023).parent_path() / "dati.ldb", std::ios::binary) << record;
  }
  auto& form = f.load();
  // No at the question, so only the first box is examined.
  f.shell.queue_answer(Answer::No);
  window::execute_from_window(form, f.shell);
  ASSERT_FALSE(f.shell.messages.empty());
  // Its name is not read from an archive in use: the number names it.
  EXPECT_EQ(f.shell.messages[0].text,
            "Prima di continuare è preferibile scollegare tutti gli utenti\r\n"
            "Archives in use now:\r\n"
            "  company 1, closing year 2023: opened in the product by mario on PC-01\r\n"
            "Continuare?");
}

// Every log write fails, yet only one warning box appears between the question and the company
// boxes, and the run still ends as Done.
TEST(Rollover, LogFileThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
  RolloverFixture f;
  f.fs->fail_log_writes = true;
  auto& form = f.load();

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Done);

  EXPECT_GT(f.fs->log_writes_tried, 0);
  // The question, one log message, two companies, the final message.
  ASSERT_EQ(f.shell.messages.size(), 5u);
  EXPECT_EQ(f.shell.messages[1].title, "Zerbix");
  EXPECT_EQ(f.shell.messages[1].icon, Icon::Exclamation);
  EXPECT_EQ(f.shell.messages.back().text, "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE");
  EXPECT_EQ(form.events().lines().back(), "riapertura archivi conclusa con successo!");
}

// With chklog unticked no log file is written, but the tmp folder is still made and the event list
// still fills.
TEST(Rollover, UntickedLogWritesNoFile) {
  RolloverFixture f;
  auto& form = f.load();
  form.chklog.value = 0;

  EXPECT_EQ(window::run_rollover(form, f.shell).outcome, Outcome::Done);
  EXPECT_FALSE(fs::exists(f.installation.host_base / "dati" / "Tmp" / "log_Riapertura_2024.txt"));
  EXPECT_TRUE(fs::is_directory(f.installation.host_base / "dati" / "Tmp"));
  EXPECT_FALSE(form.events().lines().empty());
}

}  // namespace
}  // namespace riapri::run
