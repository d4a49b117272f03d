#include "window/load_step.h"

#include "layout/windows_version.h"
#include "platform/os/windows_version.h"
#include "session/date_gate.h"
#include "window/controls.h"

namespace riapri::window {

void load_form(Form& form) {
  const Environment& env = form.env();
  form.caption = std::string(kWindowCaption);
  form.txtDbOld.caption = env.years.closing_text();
  form.txtDbNew.caption = env.years.next_text();

  form.cmd.enabled = session::date_gate(env.clock->now(), env.years).open();

  form.cmbSorgente_index = 0;
  form.cmbSorgente.caption = std::string(source_entries()[0]);

  form.CartellaProgrammi = layout::cartella_programmi(*env.version);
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
  return {form.cmbSorgente_index == 0 ? layout::Source::Local : layout::Source::Server,
          form.chkArvex.value == 1, form.CartellaProgrammi};
}

}  // namespace riapri::window
