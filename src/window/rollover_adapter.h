#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/fs/installation_lock.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

struct RunPreview;

// The rollover as the window runs it: the options read from the form
// (cmbSorgente, chkArvex, chklog, the programs folder), every report shown
// on the form and through `shell` (captions, check boxes, event lines, the
// log file, boxes, the pointer), and the closing texts and box of each
// outcome. Returns what the rollover did. Nothing throws but Shell's
// ProgramEnd. Given a `preview`, the first question carries its plan as the
// box's detail, and a plan that would stop refuses Yes (see
// Shell::refuse_yes_on_next_box) and the run goes no further. After a
// general error cmdChiudi is enabled again, so that the window can be left.
run::Rollover run_rollover(Form& form, Shell& shell, const run::Gate& gate = {},
                           const RunPreview* preview = nullptr);

// What a gate lets through or refuses: its box names it.
enum class GatedWork { Run, CarryOver, Restore };

// The gate of a work from the window: takes the installation lock into
// `lock`, which the caller keeps for the whole of the work; when another
// riapri holds it, says so in a box (its time and process, and that `work`
// did not start) and refuses.
run::Gate lock_gate(Form& form, Shell& shell, platform::fs::InstallationLock& lock,
                    GatedWork work = GatedWork::Run);

// The Click of the execute button `cmd`, as the window runs it (see
// execute_from_window in window/run_preview.h), holding the installation
// lock from the moment the installation is settled to its end.
void cmd_Click(Form& form, Shell& shell);

// The general error's box; `cause` is the detail of a shell that can show
// one, never in the box's text.
void show_general_error(Shell& shell, const std::string& cause);

// Settles the installation as the run does and shows it on the form
// (PercorsoBase, PercorsoMdw). Throws platform::Error as
// run::settle_installation does.
void settle_installation(Form& form);

// The same without throwing: "" when settled, else why not ("Error N
// (description)").
std::string try_settle_installation(Form& form);

// An exception that escaped a work of the window (the operations trap their
// own, so this is a last resort): the procedure's error box, and cmdChiudi
// enabled again so that the window can be left.
void report_escaped_error(Form& form, Shell& shell, const std::exception& e,
                          std::string_view procedure);

}  // namespace riapri::window
