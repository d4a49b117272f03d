#include "run/rollover.h"

#include <exception>
#include <string>
#include <vector>

#include "archive/company_discovery.h"
#include "archive/initialisation.h"
#include "archive/new_year_creation.h"
#include "archive/safety_copy.h"
#include "archive/verification.h"
#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/whole_file.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"
#include "run/installation.h"
#include "window/procedure_error.h"

namespace riapri::run {

namespace db = platform::db;
using window::Answer;
using window::Buttons;
using window::Icon;

namespace {

constexpr const char* kTitle = "Zerbix";
constexpr const char* kFinalTitle = "Zerbix 2005";

// Shows a log line that could not be written, once, and lets the run go on.
void report_log_failures(window::Form& form, window::Shell& shell) {
  if (form.events().on_log_failure) return;
  form.events().on_log_failure = [&shell](const std::string& message) {
    shell.message_box(message, Buttons::OK, Icon::Exclamation, kTitle);
  };
}

// Checks the archives opened in this run against their closing year and
// writes the report beside the log. Returns false when a check fails or the
// report cannot be written (reported in its own message).
bool write_report(window::Form& form, window::Shell& shell, const std::vector<int>& opened,
                  RunFiles& made) {
  if (opened.empty()) return true;
  try {
    const archive::Verification verification = archive::verify_companies(form, opened);
    made.report_text =
        archive::verification_report(verification, form.env().years, form.env().clock->now());
    const std::string path = layout::report_file(form.PercorsoBase, form.env().years);
    platform::fs::write_whole_text_file(form.paths(), path, made.report_text);
    made.report = path;
    if (verification.status() == 0) return true;
    form.set_progress("VERIFICA DEGLI ARCHIVI NON SUPERATA: VEDERE RAPPORTO_RIAPERTURA_" +
                      form.env().years.next_text() + ".TXT");
    return false;
  } catch (const std::exception& e) {
    window::report_procedure_error(shell, e, "RAPPORTO_RIAPERTURA");
    return false;
  }
}

}  // namespace

Outcome rollover(window::Form& form, window::Shell& shell, std::string* cause, RunFiles* files,
                 const InstallationGate& gate) {
  RunFiles unused;
  RunFiles& made = files ? *files : unused;
  try {
    if (shell.message_box("Prima di continuare è preferibile scollegare tutti gli utenti\r\n"
                          "Continuare?",
                          Buttons::YesNo, Icon::Exclamation, kTitle) == Answer::No) {
      return Outcome::NotConfirmed;
    }

    // The system database is opened and its first row read even with LOCAL.
    auto connection = std::make_unique<db::Connection>(form.paths());
    // Every archive this connection opens is only read: the system database,
    // then each company's closing-year archive.
    connection->set_mode(db::Mode::Read);
    connection->open(layout::system_connection_string(form.env().settings));
    auto system = std::make_unique<db::Recordset>();
    system->open("select * from system", *connection, db::CursorType::Keyset,
                 db::LockType::ReadOnly, db::CommandKind::Text);
    system->move_first();

    form.cmd.enabled = false;
    form.cmdChiudi.enabled = false;
    form.txtDbNew.locked = true;
    form.txtDbOld.locked = true;
    form.changed();

    apply_installation(form, percorso_for_source(form, *system));
    system.reset();
    if (gate && !gate(form)) {
      form.cmd.enabled = true;
      form.cmdChiudi.enabled = true;
      form.txtDbNew.locked = false;
      form.txtDbOld.locked = false;
      form.changed();
      return Outcome::Refused;
    }

    const std::string work = layout::work_folder(form.PercorsoBase);
    if (!form.fs().folder_exists(work)) form.fs().make_folder(work);

    if (form.chklog.value == 1) {
      report_log_failures(form, shell);
      made.log = layout::log_file(form.PercorsoBase, form.env().years);
      form.events().open_log(form.fs().open_append(made.log));
    }

    bool errors = !archive::CONTROLLO_AZIENDE(form, shell);
    if (form.ContaAziende == 0) {
      // Nothing to open: stop before the safety copy rather than report a
      // success that did nothing.
      form.set_progress("RIAPERTURA ARCHIVI ANNULLATA: NESSUNA AZIENDA TROVATA");
      form.cmdChiudi.enabled = true;
      form.changed();
      shell.set_pointer(window::Pointer::Default);
      shell.message_box("Nessuna azienda da riaprire per l'esercizio " +
                            form.env().years.closing_text() +
                            ": nessun archivio è stato modificato.",
                        Buttons::OK, Icon::Exclamation, kTitle);
      return Outcome::Stopped;
    }

    platform::os::stop_point();
    form.chkCopia.value = 1;
    form.changed();
    const std::string safety_copy =
        layout::safety_copy_folder(form.PercorsoBase, form.env().clock->now());
    if (!archive::COPIO_CARTELLA_SALVATAGGIO(form, shell, layout::data_folder(form.PercorsoBase))) {
      // Without a safety copy no archive may change.
      form.set_progress("RIAPERTURA ARCHIVI ANNULLATA: COPIA DI SALVATAGGIO NON RIUSCITA");
      form.cmdChiudi.enabled = true;
      form.changed();
      shell.set_pointer(window::Pointer::Default);
      shell.message_box("Copia di salvataggio non riuscita: nessun archivio è stato modificato.",
                        Buttons::OK, Icon::Critical, kTitle);
      return Outcome::Stopped;
    }

    made.safety_copy = safety_copy;

    platform::os::stop_point();
    archive::CreatedCompanies created{};
    std::vector<int> opened;
    errors = !archive::CREO_NUOVO_ANNO(form, shell, created) || errors;

    for (int n = 1; n < static_cast<int>(form.ElencoAziende.size()); ++n) {
      const std::string& slot = form.ElencoAziende[n];
      if (slot.empty()) continue;
      const auto pieces = archive::split_slot(slot);
      if (pieces.at(1) != archive::kAttiva) continue;
      platform::os::stop_point();

      form.chkCreazioneMagazzino.value = 0;
      form.chkCreazioneMovimContabili.value = 0;
      form.chkInizializzazione.value = 0;
      form.chkRipristinoMagazzino.value = 0;
      const std::string number = std::to_string(n);
      form.lblAziendaLavorata.caption = number;
      form.changed();

      if (connection->is_open()) connection->close();
      connection->set_connection_string(
          layout::archive_connection_string(form.env().settings, pieces[0], form.PercorsoMdw));
      connection->open();
      {
        db::Recordset company;
        company.open(
            "select * from AZIENDE where ID_Azienda='" + layout::company_folder_name(n) + "'",
            *connection, db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
        form.lblAzienda.caption = company.field("Ragione_Sociale1").to_text();
        form.changed();
      }
      form.set_progress("RIPRISTINO MAGAZZINO AZIENDA N. " + number + " IN CORSO...");
      connection->close();

      // Only an archive copied in this run is purged: any other new-year
      // folder is left as it is.
      const bool done =
          created[n] && archive::INIZIALIZZAZIONE_FILE(form, shell, layout::company_folder_name(n));
      if (done) {
        opened.push_back(n);
        shell.message_box(
            "Riapertura nuovo esercizio per L'azienda: " + form.lblAzienda.caption + " eseguita",
            Buttons::OK, Icon::Information, kTitle);
      } else {
        errors = true;
        shell.message_box("Riapertura nuovo esercizio per L'azienda: " + form.lblAzienda.caption +
                              " NON eseguita",
                          Buttons::OK, Icon::Critical, kTitle);
      }
    }

    errors = !write_report(form, shell, opened, made) || errors;

    form.cmdChiudi.enabled = true;
    form.changed();
    if (errors) {
      form.set_progress("RIAPERTURA ARCHIVI CONCLUSA CON ERRORI!");
      shell.message_box("APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi",
                        Buttons::OK, Icon::Exclamation, kFinalTitle);
      return Outcome::DoneWithErrors;
    }
    form.set_progress("RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");
    shell.message_box("APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE", Buttons::OK,
                      Icon::Information, kFinalTitle);
    return Outcome::Done;
  } catch (const platform::os::Interrupted&) {
    // What was done stays done and whole; the rest waits for the next run.
    form.set_progress("RIAPERTURA ARCHIVI: LAVORO INTERROTTO");
    form.cmdChiudi.enabled = true;
    form.changed();
    shell.set_pointer(window::Pointer::Default);
    return Outcome::Interrupted;
  } catch (const std::exception& e) {
    const auto* pe = dynamic_cast<const platform::Error*>(&e);
    const std::string why =
        pe ? "Error " + std::to_string(pe->number()) + " (" + pe->description() + ")"
           : std::string(e.what());
    if (cause) *cause = why;
    form.changed();
    shell.explain_next_box(why);
    shell.message_box("ERRORE GENERALE, contattare l'assistenza!", Buttons::OK, Icon::Critical,
                      kTitle);
    return Outcome::GeneralError;
  }
}

void cmd_Click(window::Form& form, window::Shell& shell) { rollover(form, shell); }

int exit_status(Outcome outcome, int signal) {
  switch (outcome) {
    case Outcome::Interrupted:
      return 128 + signal;
    case Outcome::Done:
      return 0;
    case Outcome::DoneWithErrors:
      return 1;
    case Outcome::NotConfirmed:
    case Outcome::GeneralError:
    case Outcome::Stopped:
    case Outcome::Refused:
      break;
  }
  return 2;
}

}  // namespace riapri::run
