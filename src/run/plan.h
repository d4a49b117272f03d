#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/company_discovery.h"
#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::run {

// What a rollover will do on the installation as it lies now, found without
// changing anything. The dry run prints it; the run makes the same plan once
// it holds the installation's lock, stops for exactly the reasons it lists
// and passes over exactly the companies it names.

// The state of a company's new-year folder.
enum class NewYearState {
  Absent,      // no new-year archive: the run copies the closing year
  PlainCopy,   // a copy of the closing year or its initialisation: replaced
  HoldsWork,   // new-year work (any difference): the company is passed over
  Unreadable,  // its content cannot be established: the company is passed over
  InUse,       // another program holds it: the company is passed over
  InTheWay,    // not a folder: the company is passed over
};

struct TableCount {
  std::string table;
  std::int64_t rows = 0;
  std::string note;  // "" or what the count covers
};

struct CounterValue {
  std::string name;
  std::optional<std::string> value;  // nullopt: NULL or no such column
};

// Why the run passes a company over before any copy.
enum class PassOver {
  None,                // the run reopens it
  ClosingUnusable,     // its closing-year archive fails the checks
  NewYearInUse,        // another program holds its new-year archive
  NewYearHoldsWork,    // its new-year archive holds new-year work
  NewYearInTheWay,     // a file where its new-year folder must go
  NewYearUnreadable,   // its new-year archive cannot be read: kept as it is
  NotLookedAt,         // the search for companies could not look at it
  NewYearNotWritable,  // the run could not write its new-year folder
};

struct CompanyPlan {
  int number = 0;
  std::string name;             // as read from the archive, "" when unknown
  std::string closing_archive;  // Windows paths
  std::string new_year_folder;
  std::string closing_holder;  // what holds each archive, "" when nothing
  std::string new_year_holder;
  NewYearState state = NewYearState::Absent;
  std::string state_detail;        // the work found, or why it cannot be read
  std::string new_year_link;       // a link the new-year folder would be made under
  std::vector<TableCount> purges;  // rows each purge deletes, as the copy will hold them
  std::vector<CounterValue> counters;
  std::string not_counted;  // why the rows were not counted, "" when they were
  PassOver pass_over = PassOver::None;
  std::string reason;         // why it is passed over (user's language), "" when reopened
  std::string problem;        // what fails in its closing-year archive, "" when nothing
  std::string write_problem;  // why its new-year folder cannot be written, "" when it can
  std::uint64_t closing_folder_bytes = 0;

  bool reopened() const { return pass_over == PassOver::None; }
};

struct ArchiveInUse {
  std::string archive;  // host path
  std::string holder;   // describe_archive_use
};

// Why a run stops before it changes anything.
enum class StopKind { Lock, Workplace, NoCompany, NothingToReopen, Space, SafetyCopy };

struct Stop {
  StopKind kind;
  std::string text;
};

struct Plan {
  archive::Companies found;  // as the discovery found them
  std::vector<CompanyPlan> companies;
  std::string safety_copy_folder;  // Windows path
  std::uint64_t safety_copy_bytes = 0;
  std::uint64_t new_year_bytes = 0;         // the closing-year folders to be copied
  std::optional<std::uint64_t> free_bytes;  // where the safety copy goes
  std::vector<ArchiveInUse> in_use;
  std::string lock_holder;  // "" or who holds the installation lock
  // When no company has an archive of the closing year: the other years
  // with a company archive, oldest first, the newest of which could be
  // opened instead.
  std::vector<int> closing_years_found;
  // Why the run would stop, in the order it would meet them; empty when it
  // could go ahead.
  std::vector<Stop> stops;

  // The companies the run reopens.
  archive::Companies reopened() const;
  // True when the run would go ahead but end with errors (a company passed
  // over, the search for companies included).
  bool ends_with_errors() const;
};

struct PlanOptions {
  // Reads every archive without a lock or a file made beside it (a dry
  // run); otherwise archives are opened read-only, as the run reads them.
  bool snapshot = true;
};

// Plans the rollover of the installation of `context` (settled by
// settle_installation). The company discovery's failures are reported
// through `observer`; each company it could not look at is planned as
// passed over. Access is tested as the run uses it: the lock file opened as
// the run opens it, every entry of the data folder opened as the safety copy
// opens it, a file made and removed in each folder the run writes (see
// Host::write_refusal). A lock held by this very process (the run's own) is
// no stop. Throws only for a failure that leaves no plan to tell.
Plan plan_rollover(const operation::Context& context, operation::Observer& observer,
                   const PlanOptions& options = {});

const char* new_year_state_text(NewYearState state);

// The progress line of a company passed over (upper case, as every
// progress line), naming it and the reason.
std::string pass_over_line(const CompanyPlan& company, const layout::Years& years);

}  // namespace riapri::run
