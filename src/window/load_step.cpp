#include "window/load_step.h"

#include <tuple>

#include "layout/windows_version.h"
#include "platform/os/windows_version.h"
#include "window/controls.h"

namespace riapri::window {

bool within_new_year(const platform::os::LocalDateTime& today, const layout::Years& years) {
  const auto date = std::tuple(today.year, today.month, today.day);
  return date >= std::tuple(years.next(), 1, 1) && date <= std::tuple(years.next(), 12, 31);
}

void load_form(Form& form) {
  const Environment& env = form.env();
  form.caption = std::string(kWindowCaption);
  form.txtDbOld.caption = env.years.closing_text();
  form.txtDbNew.caption = env.years.next_text();

  form.cmd.enabled = within_new_year(env.clock->now(), env.years);

  form.cmbSorgente_index = 0;
  form.cmbSorgente.caption = std::string(source_entries()[0]);

  form.CartellaProgrammi = layout::cartella_programmi(*env.version);
  form.changed();
}

namespace {

// Runs `step`, ignoring whatever it throws.
template <typename Step>
void ignoring_failure(Step step) {
  try {
    step();
  } catch (...) {
  }
}

void close_recordset(const std::unique_ptr<platform::db::Recordset>& rs) {
  if (rs) rs->close();  // throws when it is not open: ignored by the caller
}

}  // namespace

void unload_form(Form& form) {
  ignoring_failure([&] { close_recordset(form.RsMovimenti); });
  ignoring_failure([&] { close_recordset(form.RsArticoli); });
  ignoring_failure([&] { close_recordset(form.RsAnagrafica); });
  ignoring_failure([&] { form.RsMovimenti.reset(); });
  ignoring_failure([&] { form.RsArticoli.reset(); });
  ignoring_failure([&] { form.RsAnagrafica.reset(); });
}

}  // namespace riapri::window
