#include "window/rollover_adapter.h"

#include <string>

#include "operation/observer.h"
#include "operation/program_version.h"
#include "operation/shown_text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/installation_lock.h"
#include "window/form_observer.h"
#include "window/load_step.h"
#include "window/run_preview.h"

namespace riapri::window {

namespace {

constexpr const char* kTitle = kProductTitle;
constexpr const char* kFinalTitle = "Zerbix 2005";
// The state word of a slot of ElencoAziende whose company was found.
constexpr const char* kActiveSlot = "*ATTIVA";
constexpr const char* kGeneralError = "ERRORE GENERALE, contattare l'assistenza!";

// The archives of the plan's companies in use now, one line each, named by
// company and year, with who holds them; "" when none is.
std::string archives_in_use_text(const RunPreview& preview, const layout::Years& years) {
  if (!preview.plan) return "";
  std::string lines;
  for (const run::CompanyPlan& c : preview.plan->companies) {
    const std::string company = c.name.empty()
                                    ? fill_in(tr("company {1}"), {std::to_string(c.number)})
                                    : fill_in(tr("company {1} ({2})"),
                                              {std::to_string(c.number), operation::shown(c.name)});
    if (!c.closing_holder.empty()) {
      lines += "  " +
               fill_in(tr("{1}, closing year {2}: {3}"),
                       {company, years.closing_text(), c.closing_holder}) +
               "\r\n";
    }
    if (!c.new_year_holder.empty()) {
      lines +=
          "  " +
          fill_in(tr("{1}, new year {2}: {3}"), {company, years.next_text(), c.new_year_holder}) +
          "\r\n";
    }
  }
  return lines.empty() ? lines : std::string(tr("Archives in use now:")) + "\r\n" + lines;
}

// The rollover's reports on the form and through the shell: progress,
// failures, pointer and ticks as every operation's, and the rollover's own.
class RolloverAdapter final : public FormObserver<run::RolloverObserver> {
 public:
  RolloverAdapter(Form& form, Shell& shell, const RunPreview* preview)
      : FormObserver(form, shell), preview_(preview) {}

  bool confirm() override {
    const bool refused = preview_ != nullptr && !preview_->stop.empty();
    if (preview_ != nullptr) shell_.explain_next_box(preview_->details);
    if (refused) shell_.refuse_yes_on_next_box(preview_->stop);
    const std::string in_use =
        preview_ != nullptr ? archives_in_use_text(*preview_, form_.env().years) : "";
    const Answer answer =
        shell_.message_box("Prima di continuare è preferibile scollegare tutti gli utenti\r\n" +
                               in_use + "Continuare?",
                           Buttons::YesNo, Icon::Exclamation, kTitle);
    return !refused && answer != Answer::No;
  }

  void started() override { lock_inputs(true); }

  void installation_settled(const operation::Installation& installation) override {
    form_.PercorsoBase = installation.base;
    form_.PercorsoMdw = installation.workgroup_folder;
  }

  void log_file(const std::string& path) override {
    // A log line that could not be written is shown once and the run goes on.
    if (!form_.events().on_log_failure) {
      form_.events().on_log_failure = [this](const std::string& message) {
        shell_.log_failed(message);
      };
    }
    form_.events().open_log(form_.fs().open_append(path));
  }

  void run_began(const std::string& line) override { form_.record_event(line); }

  void companies_found(const archive::Companies& companies) override {
    // Each run counts its own companies: a second run in the same window
    // starts again from none.
    form_.ContaAziende = 0;
    form_.ElencoAziende = {};
    for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
      if (!companies.found(n)) continue;
      const auto slot = static_cast<std::size_t>(n);
      form_.ElencoAziende[slot] = companies.archives[slot] + kActiveSlot;
      ++form_.ContaAziende;
    }
    // A company the search could not look at is named when it is passed
    // over; the others are counted.
    form_.lblNumAzienda.caption = std::to_string(form_.ContaAziende);
    form_.changed();
  }

  void safety_copy_starts() override {
    form_.chkCopia.value = 1;
    form_.changed();
  }

  void company_started(int n) override {
    form_.chkCreazioneMagazzino.value = 0;
    form_.chkCreazioneMovimContabili.value = 0;
    form_.chkInizializzazione.value = 0;
    form_.chkRipristinoMagazzino.value = 0;
    form_.lblAziendaLavorata.caption = std::to_string(n);
    form_.changed();
  }

  void company_named(int /*n*/, const std::string& name) override {
    form_.lblAzienda.caption = name;
    form_.changed();
  }

  // The company's box names it as lblAzienda shows it, its control
  // characters escaped (a name read from the archive); the box of a company
  // not reopened is an event as well.
  void company_finished(int /*n*/, bool opened) override {
    const std::string name = operation::shown(form_.lblAzienda.caption);
    if (opened) {
      form_.chkInizializzazione.value = 1;
      form_.changed();
      shell_.message_box("Riapertura nuovo esercizio per L'azienda: " + name + " eseguita",
                         Buttons::OK, Icon::Information, kTitle);
    } else {
      error_box("Riapertura nuovo esercizio per L'azienda: " + name + " NON eseguita");
    }
  }

  // An error box, its text recorded as an event first.
  void error_box(const std::string& text) {
    form_.record_event(text);
    shell_.message_box(text, Buttons::OK, Icon::Critical, kTitle);
  }

  // The inputs are locked while the run works, and given back when the
  // gate refuses the installation.
  void lock_inputs(bool locked) {
    form_.cmd.enabled = !locked;
    form_.cmdChiudi.enabled = !locked;
    form_.txtDbNew.locked = locked;
    form_.txtDbOld.locked = locked;
    form_.changed();
  }

  // The run ended early, nothing changed: the close button back, the
  // pointer back, and the reason in the event log and a box.
  void stopped(const std::string& line, const std::string& text, Icon icon) {
    form_.set_progress(line);
    form_.cmdChiudi.enabled = true;
    form_.changed();
    shell_.set_pointer(Pointer::Default);
    if (text.empty()) return;
    if (icon == Icon::Critical) {
      error_box(text);
    } else {
      shell_.message_box(text, Buttons::OK, icon, kTitle);
    }
  }

  // The run went through: the final line and box.
  void finished(bool errors) {
    form_.cmdChiudi.enabled = true;
    form_.changed();
    if (errors) {
      form_.set_progress("RIAPERTURA ARCHIVI CONCLUSA CON ERRORI!");
      shell_.message_box("APERTURA NUOVO ESERCIZIO CONCLUSA CON ERRORI: controllare il log eventi",
                         Buttons::OK, Icon::Exclamation, kFinalTitle);
    } else {
      form_.set_progress("RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");
      shell_.message_box("APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE", Buttons::OK,
                         Icon::Information, kFinalTitle);
    }
  }

  void general_error(const std::string& cause) {
    form_.record_event(std::string(kGeneralError) + (cause.empty() ? "" : " (" + cause + ")"));
    // Whatever failed, the window must not trap its user.
    form_.cmdChiudi.enabled = true;
    form_.changed();
    show_general_error(shell_, cause);
  }

 private:
  const RunPreview* preview_;
};

}  // namespace

void show_general_error(Shell& shell, const std::string& cause) {
  shell.explain_next_box(cause);
  shell.message_box(kGeneralError, Buttons::OK, Icon::Critical, kTitle);
}

void settle_installation(Form& form) {
  const operation::Installation installation =
      run::settle_installation(form.env(), installation_choice(form));
  form.PercorsoBase = installation.base;
  form.PercorsoMdw = installation.workgroup_folder;
}

std::string try_settle_installation(Form& form) {
  try {
    settle_installation(form);
    return "";
  } catch (const std::exception& e) {
    return operation::error_text(e);
  }
}

void report_escaped_error(Form& form, Shell& shell, const std::exception& e,
                          std::string_view procedure) {
  report_procedure_error(shell, e, procedure);
  form.cmdChiudi.enabled = true;
  form.changed();
}

run::Rollover run_rollover(Form& form, Shell& shell, const run::Gate& gate,
                           const RunPreview* preview) {
  RolloverAdapter adapter(form, shell, preview);
  run::RolloverOptions options;
  options.installation = installation_choice(form);
  options.log = form.chklog.value == 1;
  options.version = operation::program_version();
  run::Rollover result = run::rollover(form.env(), options, gate, adapter);
  switch (result.outcome) {
    case run::Outcome::NotConfirmed:
      break;
    case run::Outcome::Refused:
      adapter.lock_inputs(false);
      break;
    case run::Outcome::Stopped:
      if (result.stop == run::StopReason::Plan) {
        std::string reasons;
        for (const std::string& reason : result.stops) {
          reasons += (reasons.empty() ? "" : "; ") + reason;
        }
        adapter.stopped("RIAPERTURA ARCHIVI ANNULLATA",
                        "Riapertura annullata: " + operation::shown(reasons) +
                            ". Nessun archivio è stato modificato.",
                        Icon::Critical);
      } else if (result.stop == run::StopReason::NoCompany) {
        adapter.stopped("RIAPERTURA ARCHIVI ANNULLATA: NESSUNA AZIENDA TROVATA",
                        "Nessuna azienda da riaprire per l'esercizio " +
                            form.env().years.closing_text() +
                            ": nessun archivio è stato modificato.",
                        Icon::Exclamation);
      } else {
        // The window's own run adds the cause in plain words and the way out.
        std::string text = "Copia di salvataggio non riuscita: nessun archivio è stato modificato.";
        if (preview != nullptr) {
          text += '\n';
          text += safety_copy_failure_text(result);
        }
        adapter.stopped("RIAPERTURA ARCHIVI ANNULLATA: COPIA DI SALVATAGGIO NON RIUSCITA", text,
                        Icon::Critical);
      }
      break;
    case run::Outcome::Done:
    case run::Outcome::DoneWithErrors:
      adapter.finished(result.outcome == run::Outcome::DoneWithErrors);
      break;
    case run::Outcome::Interrupted:
      // What was done stays done and whole; the rest waits for the next run.
      adapter.stopped("RIAPERTURA ARCHIVI: LAVORO INTERROTTO", "", Icon::None);
      break;
    case run::Outcome::GeneralError:
      adapter.general_error(result.cause);
      break;
  }
  return result;
}

run::Gate lock_gate(Form& form, Shell& shell, platform::fs::InstallationLock& lock,
                    GatedWork work) {
  return [&form, &shell, &lock, work](const operation::Installation& installation) {
    // A restore left pending is the restore's own to settle.
    const std::string held =
        session::lock_installation(form.fs(), installation, lock, work == GatedWork::Restore);
    if (held.empty()) return true;
    const char* refused = work == GatedWork::CarryOver ? tr("{1}: the carry-overs did not start")
                          : work == GatedWork::Restore ? tr("{1}: the restore did not start")
                                                       : tr("{1}: the run did not start");
    shell.message_box(fill_in(refused, {held}), Buttons::OK, Icon::Exclamation, kTitle);
    return false;
  };
}

void cmd_Click(Form& form, Shell& shell) {
  platform::fs::InstallationLock lock;
  execute_from_window(form, shell, lock_gate(form, shell, lock));
}

}  // namespace riapri::window
