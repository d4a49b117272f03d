#pragma once

#include <array>
#include <string>

#include "archive/company_discovery.h"
#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::archive {

// The procedure name the creation's failure message shows.
inline constexpr const char* kNewYearProcedure = "CREO_NUOVO_ANNO";

// Company slots 1..10 whose new-year folder was copied in this call.
using CreatedCompanies = std::array<bool, layout::kMaxCompanies + 1>;

// What the new-year creation did.
struct NewYearCopies {
  CreatedCompanies created{};  // set for each company copied whole
  bool failed = false;         // a company's copy failed and was reported
  // For each company whose copy failed, the failure's description.
  std::array<std::string, layout::kMaxCompanies + 1> failures{};
  std::array<long, layout::kMaxCompanies + 1> failure_numbers{};  // and its error number
};

// For every company of `companies` (those the run reopens), copies its
// closing-year folder to its new-year folder, merging into an existing one;
// the product's lock files (".ldb", any case) are left out and each archive
// is copied in one committed state. A path-not-found error (76) skips that
// company silently. A new-year archive another program holds fails with
// error 70 (Permission denied). Any other error is reported through
// `observer` (procedure CREO_NUOVO_ANNO) and the loop goes on with the next
// company, `failed` set. Reports the progress text, the busy state, one tick
// per company and the bytes copied. A stop requested by a signal throws
// platform::os::Interrupted between companies and between files.
NewYearCopies create_new_year(const operation::Context& context, const Companies& companies,
                              operation::Observer& observer);

}  // namespace riapri::archive
