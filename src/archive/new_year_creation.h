#pragma once

#include <array>
#include <string>

#include "archive/company_discovery.h"
#include "operation/context.h"
#include "operation/observer.h"
#include "platform/fs/path_map.h"

namespace riapri::archive {

// The procedure name the creation's failure message shows.
inline constexpr const char* kNewYearProcedure = "CREO_NUOVO_ANNO";

// Company slots 1..10 whose new-year folder was copied in this call.
using CreatedCompanies = std::array<bool, layout::kMaxCompanies + 1>;

// What the new-year creation did.
struct NewYearCopies {
  CreatedCompanies created{};  // set for each company copied whole
  bool failed = false;         // a failure was reported and ended the loop
};

// True when the new-year archive `next_archive` (a Windows path) holds work
// of the new year: a row in a table the initialisation empties, or a counter
// it resets above 0, that the closing-year archive `closing_archive` does not
// hold as well. An archive that cannot be read holds none. `immutable` reads
// both without a lock or a file made beside them (see ReadOnlyDatabase).
bool holds_new_year_work(const platform::fs::PathMap& paths, const std::string& next_archive,
                         const std::string& closing_archive, bool immutable = false);

// For every company found, copies its closing-year folder to its new-year
// folder, merging into an existing one. A path-not-found error (76) skips
// that company silently. A new-year archive that holds new-year work (see
// holds_new_year_work) is left untouched and its company skipped with a
// progress line. A new-year archive another program holds fails with error
// 70 (Permission denied). Any error but 76 stops the loop and is reported
// through `observer` (procedure CREO_NUOVO_ANNO), the busy state left on.
// Reports the progress text, the busy state, one tick per company and the
// bytes copied. A stop requested by a signal throws
// platform::os::Interrupted between companies and between files.
NewYearCopies create_new_year(const operation::Context& context, const Companies& companies,
                              operation::Observer& observer);

}  // namespace riapri::archive
