#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::run {

// What a rollover would do on the installation as it lies now, found
// without changing anything: archives are read immutable (no lock taken,
// no file made beside them) and only when no process holds them.

// The state of a company's new-year folder.
enum class NewYearState {
  Absent,     // the run copies the closing year into a new folder
  Empty,      // present, no new-year work: the copy replaces it
  HoldsWork,  // present with new-year work: the company is skipped
  Unknown,    // in use, or a journal beside it: not read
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

struct CompanyPlan {
  int number = 0;
  std::string name;
  std::string closing_archive;  // Windows paths
  std::string new_year_folder;
  NewYearState state = NewYearState::Absent;
  std::vector<TableCount> purges;  // rows each purge deletes, as the copy will hold them
  std::vector<CounterValue> counters;
  std::string not_counted;  // why the rows were not counted, "" when they were
  std::string problem;      // what would make the initialisation fail, "" when nothing
  std::uint64_t closing_folder_bytes = 0;
};

struct ArchiveInUse {
  std::string archive;  // host path
  std::string holder;   // describe_archive_use
};

struct Plan {
  std::vector<CompanyPlan> companies;
  std::string safety_copy_folder;  // Windows path
  std::uint64_t safety_copy_bytes = 0;
  std::uint64_t new_year_bytes = 0;         // the closing-year folders to be copied
  std::optional<std::uint64_t> free_bytes;  // where the safety copy goes
  std::vector<ArchiveInUse> in_use;
  std::string lock_holder;  // "" or who holds the installation lock
  // Why the run would stop, in the order it would meet them; empty when it
  // could go ahead.
  std::vector<std::string> stops;
};

// The space free to an unprivileged writer on the file system of a host
// folder; nullopt when it cannot be told.
using FreeSpace = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
std::optional<std::uint64_t> host_free_space(const std::filesystem::path& folder);

// Plans the rollover of the installation of `context` (settled by
// settle_installation). The company discovery's failure is reported through
// `observer`. Throws only for a failure that leaves no plan to tell.
Plan plan_rollover(const operation::Context& context, operation::Observer& observer,
                   const FreeSpace& free_space = host_free_space);

const char* new_year_state_text(NewYearState state);

}  // namespace riapri::run
