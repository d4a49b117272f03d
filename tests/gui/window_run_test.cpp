#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/box_driver.h"
#include "gui/dialog_support.h"
#include "gui/event_list_view.h"
#include "gui/event_loop.h"
#include "gui/main_window.h"
#include "layout/installation_layout.h"
#include "support/installation_fixture.h"
#include "support/scoped_language.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {
namespace {

// The Windows-1252 bytes of UTF-8 text made of ASCII and Latin-1 letters.
std::string to_cp1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      throw std::runtime_error("outside Latin-1: " + utf8);
    }
  }
  return out;
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowRun, ClickingCmdRunsTheRolloverThroughTheWindow) {
  // The boxes' buttons speak the user's language; their texts stay the product's.
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  auto* cmd = qobject_cast<QPushButton*>(w.control_widget("cmd"));
  ASSERT_TRUE(cmd->isEnabled());

  EXPECT_TRUE(w.copy_bar()->isHidden());  // nothing copied yet
  riapri::test::BoxDriver boxes;          // Yes to the question, OK to the rest
  QTest::mouseClick(cmd, Qt::LeftButton);
  riapri::test::wait_for_run_end(w);
  EXPECT_FALSE(w.copy_bar()->isHidden());

  // The boxes: the question first, one per company, then the final message.
  ASSERT_GE(boxes.seen.size(), 2u);
  const auto& first = boxes.seen.front();
  EXPECT_EQ(first.text,
            "Prima di continuare è preferibile scollegare tutti gli utenti\r\nContinuare?");
  EXPECT_EQ(first.title, "Zerbix");
  EXPECT_EQ(first.buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(first.icon, QMessageBox::Warning);
  EXPECT_EQ(first.button_texts, (std::vector<std::string>{"&Sì", "&No"}));
  int companies_done = 0;
  for (const auto& box : boxes.seen) {
    if (box.text.starts_with("Riapertura nuovo esercizio per L'azienda: ")) {
      EXPECT_TRUE(box.text.ends_with(" eseguita")) << box.text;
      ++companies_done;
    }
  }
  EXPECT_EQ(companies_done, 3);
  // The specified final box, then the summary of what is next.
  ASSERT_GE(boxes.seen.size(), 3u);
  const auto& final_box = boxes.seen[boxes.seen.size() - 2];
  EXPECT_EQ(final_box.text, "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE");
  EXPECT_EQ(final_box.title, "Zerbix 2005");
  const std::string& summary = boxes.seen.back().text;
  EXPECT_EQ(boxes.seen.back().title, "riapri");
  const std::string base = form.PercorsoBase;
  for (const std::string& line :
       {std::string("Aziende riaperte: 1, 3, 7\n"),
        "Copia di salvataggio: " + base + "Copia_dati_1503" + form.env().years.next_text() + "\n",
        "File di log: " + layout::log_file(base, form.env().years) + "\n",
        "Rapporto: " + layout::report_file(base, form.env().years) + "\n", std::string("Verifica"),
        std::string("Ripristina...")}) {
    EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
  }
  // The question's details showed the plan of the run, in the user's language.
  EXPECT_NE(first.detail.find("Aziende trovate: 3\n"), std::string::npos) << first.detail;
  EXPECT_NE(first.detail.find("Copia di salvataggio: " + base + "Copia_dati_"), std::string::npos)
      << first.detail;
  EXPECT_TRUE(first.yes_enabled);

  // The event list shows every event, lower case, in order.
  const auto& lines = form.events().lines();
  ASSERT_FALSE(lines.empty());
  QAbstractItemModel* m = w.event_list()->model();
  ASSERT_EQ(m->rowCount(), static_cast<int>(lines.size()));
  for (int i = 0; i < m->rowCount(); ++i) {
    const std::string shown = m->index(i, 0).data().toString().toStdString();
    EXPECT_EQ(shown, lines[static_cast<std::size_t>(i)]);
    EXPECT_EQ(QString::fromStdString(shown), QString::fromStdString(shown).toLower());
  }
  EXPECT_EQ(lines.back(), "riapertura archivi conclusa con successo!");
  EXPECT_EQ(qobject_cast<QLabel*>(w.control_widget("lblArt"))->text(),
            "RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");

  // The log file holds the same lines, quoted, CR LF, in Windows-1252.
  std::string expected_log;
  for (const std::string& line : lines)
    expected_log.append("\"").append(to_cp1252(line)).append("\"\r\n");
  const auto log = form.paths().to_host(layout::log_file(form.PercorsoBase, form.env().years));
  EXPECT_EQ(read_bytes(log), expected_log);
  // The window's run writes the verification report beside the log, in the
  // user's language.
  const std::string report =
      read_bytes(form.paths().to_host(layout::report_file(form.PercorsoBase, form.env().years)));
  EXPECT_NE(report.find("\r\nEsito: tutti i controlli sono superati.\r\n"), std::string::npos)
      << report;

  // States after the run.
  EXPECT_TRUE(qobject_cast<QCheckBox*>(w.control_widget("chkCopia"))->isChecked());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(w.control_widget("chkInizializzazione"))->isChecked());
  EXPECT_FALSE(cmd->isEnabled());
  EXPECT_TRUE(w.control_widget("cmdChiudi")->isEnabled());
  EXPECT_EQ(qobject_cast<QLabel*>(w.control_widget("lblNumAzienda"))->text(), "3");
  EXPECT_EQ(qobject_cast<QLabel*>(w.control_widget("lblAziendaLavorata"))->text(), "7");
  riapri::test::save_shot(w, "main-window-after-run");
}

TEST(WindowRun, AnsweringNoTouchesNothing) {
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  riapri::test::BoxDriver boxes;
  boxes.queue(QMessageBox::No);
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  riapri::test::wait_for_run_end(w);
  EXPECT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(form.events().size(), 0u);
  EXPECT_TRUE(w.control_widget("cmd")->isEnabled());
  EXPECT_FALSE(qobject_cast<QCheckBox*>(w.control_widget("chkCopia"))->isChecked());
}

TEST(WindowRun, AGeneralErrorShowsItsCauseAsTheBoxDetail) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  std::filesystem::remove(form.paths().to_host(std::string(layout::kSystemDatabase)));
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  riapri::test::BoxDriver boxes;
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  riapri::test::wait_for_run_end(w);
  ASSERT_EQ(boxes.seen.size(), 2u);
  const auto& general = boxes.seen[1];
  EXPECT_EQ(general.text, "ERRORE GENERALE, contattare l'assistenza!");
  EXPECT_EQ(general.button_texts, std::vector<std::string>{"OK"});
  // The box keeps its text; the cause is behind "Mostra dettagli...".
  EXPECT_TRUE(general.detail.starts_with("Errore ")) << general.detail;
  EXPECT_NE(general.detail.find("arvexbase.mdb"), std::string::npos) << general.detail;
  EXPECT_EQ(general.details_button, "Mostra dettagli...");
  // The question could not show a plan, and said why, without refusing Yes.
  EXPECT_TRUE(boxes.seen[0].detail.starts_with(
      "Non è stato possibile preparare il piano della riapertura: "))
      << boxes.seen[0].detail;
  EXPECT_TRUE(boxes.seen[0].yes_enabled);
}

// A general error in the run: the system database is gone, which the plan
// cannot read either, so the run is let go and fails. (The rollover's own
// tests fail a run after it has disabled both buttons.)
TEST(WindowRun, ChiudiIsEnabledAgainAfterAGeneralErrorInTheRun) {
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  std::filesystem::remove(form.paths().to_host(std::string(layout::kSystemDatabase)));
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  riapri::test::BoxDriver boxes;
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  riapri::test::wait_for_run_end(w);
  ASSERT_FALSE(boxes.seen.empty());
  EXPECT_EQ(boxes.seen.back().text, "ERRORE GENERALE, contattare l'assistenza!");
  // The window does not trap its user: Chiudi is back, and ends the program.
  ASSERT_TRUE(w.control_widget("cmdChiudi")->isEnabled());
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmdChiudi")), Qt::LeftButton);
  EXPECT_EQ(w.end_status(), 0);
}

TEST(WindowRun, NoCompanyRefusesYesWithTheReasonBeforeAnythingIsTouched) {
  riapri::test::ScopedLanguage language("it_IT.UTF-8");
  riapri::test::InstallationFixture installation([](auto& o) { o.companies = {2}; });
  std::filesystem::remove(installation.installation().closing_archives.at(0));
  window::Form form(installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  riapri::test::BoxDriver boxes;
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  riapri::test::wait_for_run_end(w);

  // No question: a refusal that says why, with OK alone; the plan stays in
  // the details.
  ASSERT_EQ(boxes.seen.size(), 1u);
  const auto& question = boxes.seen[0];
  const std::string reason = "nessun archivio di azienda per l'esercizio in chiusura " +
                             std::to_string(installation.options().closing_year);
  EXPECT_EQ(question.text.rfind("La riapertura non può procedere: ", 0), 0u) << question.text;
  EXPECT_NE(question.text.find(reason), std::string::npos) << question.text;
  EXPECT_EQ(question.buttons, QMessageBox::Ok);
  EXPECT_EQ(question.icon, QMessageBox::Warning);
  EXPECT_NE(question.detail.find("La riapertura si fermerebbe:\n  " + reason), std::string::npos)
      << question.detail;
  EXPECT_NE(question.detail.find("Aziende trovate: 0\n"), std::string::npos) << question.detail;

  EXPECT_EQ(form.events().size(), 0u);
  EXPECT_TRUE(w.control_widget("cmdChiudi")->isEnabled());
  EXPECT_FALSE(qobject_cast<QCheckBox*>(w.control_widget("chkCopia"))->isChecked());
  for (const auto& entry :
       std::filesystem::directory_iterator(installation.installation().host_base)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("Copia_dati_")) << entry.path();
  }
}

}  // namespace
}  // namespace riapri::gui
