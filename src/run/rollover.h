#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operation/context.h"
#include "run/installation.h"
#include "run/plan.h"
#include "run/rollover_observer.h"

namespace riapri::run {

// How a run ended.
enum class Outcome {
  NotConfirmed,    // No at the first question: nothing touched
  GeneralError,    // a step of the run failed: "ERRORE GENERALE..."
  Stopped,         // the plan stops it, or the safety copy failed: no archive was changed
  Done,            // every phase and company without error
  DoneWithErrors,  // done, but a phase or a company reported an error
  Refused,         // the gate refused the installation: nothing touched
  Interrupted,     // a signal stopped the run at a safe point
};

// Why a Stopped run stopped.
enum class StopReason { None, NoCompany, Plan, SafetyCopyFailed };

// What the run is asked to do besides the installation's place.
struct RolloverOptions {
  InstallationChoice installation;
  bool log = true;      // write the event log file
  std::string version;  // riapri's version, for the run's first event line
};

// Called once the run knows its installation and before it changes
// anything: returns false to leave it untouched (another program is working
// on it). It may throw platform::Error, a general error.
using Gate = std::function<bool(const operation::Installation& installation)>;

// Where the run's files went (Windows paths, "" when not made) and the
// verification report's text.
struct RunFiles {
  std::string safety_copy;
  std::string log;
  std::string report;
  std::string report_text;
};

// How one company of a run that went through ended.
enum class CompanyOutcome {
  Reopened,    // its new-year archive was copied and initialised
  PassedOver,  // the plan passed it over before any copy
  Failed,      // its copy or its initialisation failed
};

// One company's own result: with PassedOver or Failed, why in words (the
// plan's reason, or the failure's description).
struct CompanyResult {
  int number = 0;
  std::string name;  // as the plan read it, "" when unknown
  CompanyOutcome outcome = CompanyOutcome::Failed;
  std::string reason;
  long error = 0;  // with Failed, the failure's error number, 0 when unknown
};

// What a rollover did.
struct Rollover {
  Outcome outcome = Outcome::NotConfirmed;
  StopReason stop = StopReason::None;
  std::optional<operation::Installation> installation;  // once settled
  RunFiles files;
  // With GeneralError: "Error N (description)" of the failure, never a
  // connection string or a password. With a stop because the safety copy
  // failed: the copy's failure's description, and its number in `error`.
  std::string cause;
  long error = 0;
  std::vector<int> opened;  // companies whose new-year archive was initialised
  // Each company of the plan, in its order, once the run went past the
  // safety copy (Done or DoneWithErrors).
  std::vector<CompanyResult> companies;
  // The plan the run acted on (once the installation was settled), and with
  // a Stopped outcome because of it, why (the plan's stops, in order).
  std::optional<Plan> plan;
  std::vector<std::string> stops;
};

// The rollover: asks for confirmation, reads the system row, settles the
// installation, passes it through `gate`, then makes its plan (plan_rollover,
// reading the archives as the run reads them) and stops for any reason the
// plan lists before it changes anything. Otherwise it opens the log (its
// first event line says when the run began and riapri's version), passes
// over each company the plan names (its progress line and "NON eseguita"),
// makes the safety copy of the data folder, copies each other company's
// closing-year folder to its new-year folder and initialises each one
// copied, then checks each archive it opened against its closing year and
// writes the report of every company found beside the log. A company
// passed over or failed, or a failing check, ends the run with errors; one
// company's failure never keeps another from being reopened. Each phase's
// failure is reported through `observer`; no safety copy stops the run
// before any archive changes. Nothing throws but what the observer throws
// that is not an std::exception. A stop requested by SIGINT or SIGTERM
// (platform/os stop_request) ends the run at its next safe point: the
// transaction in flight rolled back, our temporaries removed; the outcome
// is Interrupted.
Rollover rollover(const operation::Environment& env, const RolloverOptions& options,
                  const Gate& gate, RolloverObserver& observer);

}  // namespace riapri::run
