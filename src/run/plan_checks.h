#pragma once

// What plan_rollover looks at, each found without changing anything: the
// companies' archives and new-year folders (plan_company.cpp), and the
// places the run writes before any company (plan_places.cpp).

#include <filesystem>
#include <string>

#include "operation/context.h"
#include "platform/db/connection.h"
#include "platform/fs/host.h"
#include "run/plan.h"

namespace riapri::run::detail {

// What makes company n's closing-year archive unusable for the run, checked
// as the run will use it: opened as the run opens it (workgroup, format, the
// index rule for accented text), the engine's quick check, its AZIENDE row
// and name, the CONTATORI row and the document types the initialisation
// reads. "" when nothing; fills the company's name on the way.
std::string closing_archive_problem(const operation::Context& context, CompanyPlan& company,
                                    platform::db::Mode mode);

// Reads company n's closing-year archive: its name and what the purges
// would delete.
void count_closing_archive(platform::fs::Host& files, const std::filesystem::path& host,
                           int closing_year, bool snapshot, CompanyPlan& company);

// What holds `archive` among the archives the plan found in use, "" when
// nothing does.
std::string holder_of(platform::fs::Host& host, const Plan& plan,
                      const std::filesystem::path& archive);

// The state of company n's new-year folder: what is in the way, what holds
// its archive, whether it holds new-year work.
void read_new_year_folder(const operation::Context& context, const Plan& plan, bool snapshot,
                          CompanyPlan& company);

// Why the run could not write company n's new-year folder: the folder that
// receives it, and the folder itself when it is there. "" when it can.
std::string new_year_write_problem(const operation::Context& context, const CompanyPlan& company);

// What keeps the run from taking the installation lock, "" when nothing.
std::string lock_problem(platform::fs::Host& host, const std::filesystem::path& file,
                         std::string& holder_text);

// What keeps the run from writing where it writes before any company: its
// work folder and log beside the data, the safety copy beside the data
// folder. "" when nothing.
std::string workplace_problem(const operation::Context& context);

// The first entry of the data folder the safety copy could not read,
// named with why; "" when every one opens.
std::string safety_copy_problem(const operation::Context& context);

}  // namespace riapri::run::detail
