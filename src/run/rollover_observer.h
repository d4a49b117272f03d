#pragma once

#include <string>

#include "archive/company_discovery.h"
#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::run {

// What the rollover reports and asks while it works, in this order:
// confirm, started, installation_settled, (the gate), log_file, run_began,
// companies_found, for each company passed over company_started,
// company_named and company_finished, then safety_copy_starts, then for
// each company reopened company_started, company_named and
// company_finished. Any of them may throw
// platform::Error: the run then ends as a general error.
class RolloverObserver : public operation::Observer {
 public:
  // The first question, before anything is touched: true to go ahead.
  virtual bool confirm() = 0;
  // The system row was read: from here on the run's inputs are locked.
  virtual void started() {}
  // The run knows where the installation lives (before the gate).
  virtual void installation_settled(const operation::Installation& /*installation*/) {}
  // The run's work folder exists and the event log is wanted: open it at
  // `path` (a Windows path).
  virtual void log_file(const std::string& /*path*/) {}
  // The run's first event line (when it began, riapri's version), once the
  // log is open: recorded as an event, the progress caption untouched.
  virtual void run_began(const std::string& /*line*/) {}
  virtual void companies_found(const archive::Companies& /*companies*/) {}
  // The safety copy is about to start.
  virtual void safety_copy_starts() {}
  // Company n's turn begins; its name is read from its closing-year archive.
  virtual void company_started(int /*n*/) {}
  virtual void company_named(int /*n*/, const std::string& /*name*/) {}
  // Company n's turn ended: `opened` when its new-year archive was copied and
  // initialised in this run.
  virtual void company_finished(int /*n*/, bool /*opened*/) {}
};

}  // namespace riapri::run
