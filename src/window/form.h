#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/installation_layout.h"
#include "layout/settings.h"
#include "layout/years.h"
#include "operation/context.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/file_system.h"
#include "platform/os/clock.h"
#include "platform/os/windows_version.h"
#include "window/event_log.h"
#include "window/shell.h"

namespace riapri::window {

// State of one control of the window.
struct Control {
  std::string caption;  // caption or text
  int value = 0;        // check boxes: 1 ticked, 0 not
  bool enabled = true;
  bool locked = false;
  bool visible = true;
};

// What the operations need from the machine, injected.
using Environment = operation::Environment;

// The window model: one member per control, the event log and the
// window-level values. It holds state, not procedures; the operations live in
// their subsystems and take the form and the shell as arguments.
class Form {
 public:
  explicit Form(Environment env);
  ~Form();

  const Environment& env() const { return env_; }
  // Puts `years` in place of the environment's (settle_years_again).
  void set_years(const layout::Years& years) { env_.years = years; }
  // Puts `years` in place of the environment's for good: they no longer
  // follow the date (the user chose them).
  void choose_years(const layout::Years& years) {
    env_.years = years;
    env_.years_follow_date = false;
  }
  platform::fs::FileSystem& fs() const { return *env_.fs; }
  const platform::fs::PathMap& paths() const { return env_.fs->paths(); }
  // An operation's context on the installation the form shows (PercorsoBase,
  // PercorsoMdw); it refers to the form's environment.
  operation::Context context() const { return {env_, {PercorsoBase, PercorsoMdw}}; }

  // Sets the caption of lblArt; every change is one event (list line, and a
  // log line when chklog is ticked and the log is open).
  void set_progress(const std::string& text);
  const std::string& progress() const { return lblArt_; }
  // Records `text` as one event (lower case, as every event) without
  // changing lblArt: what an error box says, and the run's first line.
  void record_event(const std::string& text);

  EventLog& events() { return events_; }
  const EventLog& events() const { return events_; }

  // Called after any state change, so a view can repaint.
  std::function<void()> on_changed;
  void changed() const {
    if (on_changed) on_changed();
  }

  std::string caption;
  Control Label5, cmbSorgente, Label1, txtDbOld, Label2, txtDbNew, cmd, Label8, Label3, chklog,
      chkArvex, Frame1, Label4, lblAzienda, Label7, lblAziendaLavorata, Label6, lblNumAzienda,
      chkCopia, chkRipristinoMagazzino, chkInizializzazione, chkCreazioneMagazzino,
      chkCreazioneMovimContabili, cmdChiudi;
  int cmbSorgente_index = -1;  // 0 LOCAL, 1 SERVER

  // Window-level values.
  std::string PercorsoBase;
  std::string PercorsoMdw;
  std::string CartellaProgrammi;
  std::array<std::string, layout::kMaxCompanies + 1> ElencoAziende;  // slots 1..10
  std::int16_t ContaAziende = 0;

  // The step the user chose in the box that ended the last work, for the
  // window to open once that work has ended (then set back to None).
  NextStep next_step = NextStep::None;

 private:
  Environment env_;
  EventLog events_;
  std::string lblArt_;
};

}  // namespace riapri::window
