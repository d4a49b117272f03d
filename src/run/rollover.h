#pragma once

#include <functional>
#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::run {

// How a run ended.
enum class Outcome {
  NotConfirmed,    // No at the first question: nothing touched
  GeneralError,    // a step of the run failed: "ERRORE GENERALE..."
  Stopped,         // no company found, or the safety copy failed: no archive was changed
  Done,            // every phase and company without error
  DoneWithErrors,  // done, but a phase or a company reported an error
  Refused,         // the gate refused the installation: nothing touched
  Interrupted,     // a signal stopped the run at a safe point
};

// Called once the run knows its installation (PercorsoBase settled) and
// before it changes anything: returns false to leave it untouched (another
// program is working on it). It may throw platform::Error, a general error.
using InstallationGate = std::function<bool(const window::Form& form)>;

// The rollover run: confirmation, installation paths, log file, company
// discovery, safety copy, new-year folders, then each active company's name
// and initialisation, with the final texts and messages. Every failure is
// shown through `shell`; nothing throws except Shell's ProgramEnd. On a
// general error `cause`, when given, receives the failure's own description
// (never a connection string or a password), which the general message
// does not show. A stop requested by SIGINT or SIGTERM (platform/os
// stop_request) ends the run at its next safe point: the transaction in
// flight rolled back, our temporaries removed, "interrotto" recorded in the
// event log; the outcome is Interrupted.
//
// After the companies, the run checks each archive it opened against its
// closing year and writes the report beside the log (a failing check makes
// the run end with errors). `files`, when given, receives where the run's
// files went and the report's text.
struct RunFiles {
  std::string safety_copy;  // Windows paths, "" when not made
  std::string log;
  std::string report;
  std::string report_text;
};
Outcome rollover(window::Form& form, window::Shell& shell, std::string* cause = nullptr,
                 RunFiles* files = nullptr, const InstallationGate& gate = {});

// The Click of the execute button `cmd`.
void cmd_Click(window::Form& form, window::Shell& shell);

// The command line's exit status for an outcome: 0 done, 1 done with errors,
// 2 refused or stopped; for Interrupted 128 + `signal` (130 for SIGINT, 143
// for SIGTERM).
int exit_status(Outcome outcome, int signal = 0);

}  // namespace riapri::run
