#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/event_loop.h"
#include "gui/main_window.h"
#include "support/installation_fixture.h"
#include "window/form.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"
#include "window/scripted_shell.h"

namespace riapri::test {

// A generated installation already rolled over (companies 1, 3 and 7 with
// both years' archives), and the window loaded on it, shown.
class RolledOverWindow {
 public:
  explicit RolledOverWindow(const InstallationFixture::Tweak& tweak = {})
      : installation(tweak), form(installation.environment()) {
    window::load_form(form);
    window::ScriptedShell quiet;
    if (window::run_rollover(form, quiet).outcome != run::Outcome::Done) {
      throw std::runtime_error("the fixture's rollover did not end Done");
    }
    window = std::make_unique<gui::MainWindow>(
        form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
    window->show();
  }

  // The host path of the archive of `company` for `year`.
  std::filesystem::path archive(int company, int year) const {
    return installation.installation().host_base / "dati" / "esercizi" /
           ("Azienda_" + std::to_string(company)) / std::to_string(year) / "dati.mdb";
  }
  int next_year() const { return installation.options().closing_year + 1; }

  InstallationFixture installation;
  window::Form form;
  std::unique_ptr<gui::MainWindow> window;
};

// Saves a picture of `w` as NAME.png in the folder RIAPRI_SHOTS names, when
// it names one: the pictures of the window for people, not a check.
inline void save_shot(QWidget& w, const char* name) {
  const char* dir = std::getenv("RIAPRI_SHOTS");
  if (dir == nullptr || *dir == '\0') return;
  w.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromLatin1(name) + ".png");
}

}  // namespace riapri::test
