/*
 * Fills the form's year boxes, source and Arvex choice, and reads that choice back. load_form sets
 * the start state, and settle_years_again and open_closing_year replace the years and redraw the
 * boxes. show_choice and installation_choice convert between run::InstallationChoice and the
 * drop-down index and check box.
 */
#include "window/load_step.h"

#include "layout/windows_version.h"
#include "platform/os/windows_version.h"
#include "session/date_gate.h"
#include "session/years.h"
#include "window/controls.h"

namespace riapri::window {

namespace {

// The year boxes and cmd, from the form's years and today's date.
void show_years(Form& form) {
  const Environment& env = form.env();
  form.txtDbOld.caption = env.years.closing_text();
  form.txtDbNew.caption = env.years.next_text();
  // ESEGUI is enabled only while the date gate for today and these years is open.
  form.cmd.enabled = session::date_gate(env.clock->now(), env.years).open();
}

}  // namespace

void load_form(Form& form) {
  const Environment& env = form.env();
  form.caption = std::string(kWindowCaption);
  show_years(form);

  form.cmbSorgente_index = 0;
  form.cmbSorgente.caption = std::string(source_entries()[0]);

  form.CartellaProgrammi = layout::cartella_programmi(*env.version);
  form.changed();
}

bool settle_years_again(Form& form) {
  const Environment& env = form.env();
  // Years the user chose through open_closing_year are kept; a result of false means nothing
  // changed.
  if (!env.years_follow_date) return false;
  const layout::Years now = session::years_in_use(std::nullopt, std::nullopt, env.clock->now());
  if (now.closing == env.years.closing) return false;
  form.set_years(now);
  show_years(form);
  form.changed();
  return true;
}

void open_closing_year(Form& form, int closing) {
  form.choose_years(layout::Years{closing});
  show_years(form);
  form.changed();
}

void show_choice(Form& form, const run::InstallationChoice& choice) {
  form.cmbSorgente_index = choice.source == layout::Source::Server ? 1 : 0;
  form.cmbSorgente.caption =
      std::string(source_entries()[static_cast<std::size_t>(form.cmbSorgente_index)]);
  form.chkArvex.value = choice.arvex ? 1 : 0;
  form.changed();
}

run::InstallationChoice installation_choice(const Form& form) {
  // Index 0 gives Local and any other index gives Server; the Arvex box counts only when its value
  // is exactly 1.
  return {form.cmbSorgente_index == 0 ? layout::Source::Local : layout::Source::Server,
          form.chkArvex.value == 1, form.CartellaProgrammi};
}

}  // namespace riapri::window
