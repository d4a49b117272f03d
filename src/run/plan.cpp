/*
 * Builds the rollover Plan by reading the installation without changing anything. plan_rollover
 * first collects stops that do not depend on companies: the lock, the workplace, a pending restore
 * and the safety copy. It then builds one CompanyPlan for each company the discovery found or
 * could not look at, and finally adds the stops for no company, nothing to reopen and free space.
 * Each company's pass_over comes from its closing-archive problem first, then its new-year folder
 * state, then whether that folder can be written. Plan::reopened and ends_with_errors read the
 * finished plan, and the two text functions render its states.
 */
#include "run/plan.h"

#include <filesystem>

#include "archive/restore.h"
#include "archive/safety_copy.h"
#include "layout/installation_layout.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/installation.h"
#include "run/plan_checks.h"

namespace riapri::run {

namespace db = platform::db;
namespace stdfs = std::filesystem;
using namespace detail;

// Copies the discovery's failed flag and sets archives only at the indices of companies left at
// PassOver::None; the slots of companies passed over keep their default value.
archive::Companies Plan::reopened() const {
  archive::Companies result;
  result.failed = found.failed;
  for (const CompanyPlan& company : companies) {
    if (company.reopened()) {
      result.archives[static_cast<std::size_t>(company.number)] = company.closing_archive;
    }
  }
  return result;
}

// A discovery failure or any listed company passed over, NotLookedAt ones included, gives true. An
// empty companies list with no discovery failure gives false.
bool Plan::ends_with_errors() const {
  if (found.failed) return true;
  for (const CompanyPlan& company : companies) {
    if (!company.reopened()) return true;
  }
  return false;
}

const char* new_year_state_text(NewYearState state) {
  switch (state) {
    case NewYearState::Absent:
      return tr("absent");
    case NewYearState::PlainCopy:
      return tr("present, no new-year work: replaced by the copy");
    case NewYearState::HoldsWork:
      return tr("holds new-year work: the company will be passed over");
    case NewYearState::Unreadable:
      return tr("cannot be read: kept as it is, the company will be passed over");
    case NewYearState::InUse:
      return tr("in use: the company will be passed over");
    case NewYearState::InTheWay:
      return tr("not a folder: the company will be passed over");
  }
  // Reached only for a value outside the enum, since every enumerator returns inside the switch.
  return "";
}

// PassOver::None breaks out of the switch and ends with "", so a reopened company yields an empty
// line.
std::string pass_over_line(const CompanyPlan& company, const layout::Years& years) {
  const std::string head = "AZIENDA N. " + std::to_string(company.number) + " NON RIAPERTA: ";
  switch (company.pass_over) {
    case PassOver::None:
      break;
    case PassOver::ClosingUnusable:
      return head + "L'ARCHIVIO DELL'ESERCIZIO " + years.closing_text() + " NON È UTILIZZABILE (" +
             company.problem + ")";
    case PassOver::NewYearInUse:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO È IN USO (" + company.new_year_holder + ")";
    case PassOver::NewYearHoldsWork:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO CONTIENE GIÀ MOVIMENTI";
    case PassOver::NewYearInTheWay:
      return head + "LA CARTELLA DEL NUOVO ESERCIZIO NON È UNA CARTELLA (" + company.state_detail +
             ")";
    case PassOver::NewYearUnreadable:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO NON SI PUÒ LEGGERE E RESTA COM'È (" +
             company.state_detail + ")";
    case PassOver::NotLookedAt:
      return head + "L'ARCHIVIO DELL'ESERCIZIO " + years.closing_text() + " NON SI PUÒ CERCARE (" +
             company.problem + ")";
    case PassOver::NewYearNotWritable:
      return head + "LA CARTELLA DEL NUOVO ESERCIZIO NON SI PUÒ SCRIVERE (" +
             company.write_problem + ")";
  }
  return "";
}

Plan plan_rollover(const operation::Context& context, operation::Observer& observer,
                   const PlanOptions& options) {
  Plan plan;
  const std::string& base = context.installation.base;
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  const auto& years = context.years();
  // Snapshot for a dry run, Read otherwise. The same choice reaches the closing-archive check as a
  // mode and the counting and new-year reads as a flag.
  const db::Mode mode = options.snapshot ? db::Mode::Snapshot : db::Mode::Read;

  if (const std::string problem =
          lock_problem(host, paths.to_host(installation_lock_file(base)), plan.lock_holder);
      !problem.empty()) {
    plan.stops.push_back({StopKind::Lock, problem});
  }
  if (const std::string problem = workplace_problem(context); !problem.empty()) {
    plan.stops.push_back({StopKind::Workplace, problem});
  }
  // A pending restore is filed under StopKind::Lock, like a held lock file.
  if (const std::string pending = archive::pending_restore_refusal(context.fs(), base);
      !pending.empty()) {
    plan.stops.push_back({StopKind::Lock, pending});
  }

  const std::string data = layout::data_folder(base);
  const stdfs::path data_host = paths.to_host(data);
  // The archives in use under the data folder are gathered before any company is planned, so
  // holder_of can match each company's archives against this list by device and inode.
  for (const auto& held : host.archives_in_use(data_host)) {
    plan.in_use.push_back({held.archive.string(), platform::fs::describe_archive_use(held.use)});
  }

  if (const std::string problem = safety_copy_problem(context); !problem.empty()) {
    plan.stops.push_back({StopKind::SafetyCopy, problem});
  }

  plan.found = archive::discover_companies(context, observer);
  // Only a discovery that did not fail yields NoCompany. When it failed and found nothing, this
  // stop is not added.
  if (plan.found.count() == 0 && !plan.found.failed) {
    plan.stops.push_back(
        {StopKind::NoCompany, fill_in(tr("no company archive for the closing year {1} under {2}"),
                                      {years.closing_text(), data})});
  }

  // Starts at 1, so index 0 of found.archives is never planned. A company's number is its index
  // there.
  for (int n = 1; n < static_cast<int>(plan.found.archives.size()); ++n) {
    // Trouble is checked before found, so a troubled company's archive is never opened. Its
    // continue also skips tree_bytes, leaving closing_folder_bytes at 0.
    if (plan.found.troubled(n)) {
      // Named with the others, and passed over alone.
      CompanyPlan company;
      company.number = n;
      company.closing_archive = layout::archive_path(base, n, years.closing);
      company.new_year_folder = layout::year_folder_destination(base, n, years.next());
      company.not_counted = plan.found.trouble[static_cast<std::size_t>(n)];
      company.problem = company.not_counted;
      company.pass_over = PassOver::NotLookedAt;
      company.reason =
          fill_in(tr("its closing-year archive cannot be looked up: {1}"), {company.problem});
      plan.companies.push_back(std::move(company));
      continue;
    }
    if (!plan.found.found(n)) continue;
    CompanyPlan company;
    company.number = n;
    company.closing_archive = plan.found.archives[static_cast<std::size_t>(n)];
    company.new_year_folder = layout::year_folder_destination(base, n, years.next());
    const stdfs::path closing_host = paths.to_host(company.closing_archive);
    company.closing_holder = holder_of(host, plan, closing_host);

    // An archive another program holds is left unread by the plan, the
    // dry run's as the run's, so that both say the same: the run reads it
    // only as it copies it, in one committed state.
    if (company.closing_holder.empty()) {
      company.problem = closing_archive_problem(context, company, mode);
      count_closing_archive(host, closing_host, years.closing, options.snapshot, company);
    } else {
      company.not_counted = fill_in(tr("the archive is in use ({1})"), {company.closing_holder});
    }
    read_new_year_folder(context, plan, options.snapshot, company);
    // The closing-archive problem takes precedence over every new-year state. The write test in
    // the last else-if runs only when no earlier branch applied, so no file is made for a company
    // already passed over.
    if (!company.problem.empty()) {
      company.pass_over = PassOver::ClosingUnusable;
      company.reason =
          fill_in(tr("its closing-year archive cannot be used: {1}"), {company.problem});
    } else if (company.state == NewYearState::InUse) {
      company.pass_over = PassOver::NewYearInUse;
      company.reason =
          fill_in(tr("its new-year archive is in use ({1})"), {company.new_year_holder});
    } else if (company.state == NewYearState::InTheWay && !company.new_year_link.empty()) {
      company.pass_over = PassOver::NewYearInTheWay;
      company.reason = fill_in(tr("its new-year folder {1} would be made under the symbolic link "
                                  "{2}: riapri never writes through it"),
                               {company.new_year_folder, company.new_year_link});
    } else if (company.state == NewYearState::InTheWay) {
      company.pass_over = PassOver::NewYearInTheWay;
      company.reason =
          fill_in(tr("its new-year folder {1} is {2}, not a folder: riapri never copies into it"),
                  {company.new_year_folder, company.state_detail});
    } else if (company.state == NewYearState::HoldsWork) {
      company.pass_over = PassOver::NewYearHoldsWork;
      company.reason = fill_in(tr("its new-year archive already holds new-year work ({1})"),
                               {company.state_detail});
    } else if (company.state == NewYearState::Unreadable) {
      company.pass_over = PassOver::NewYearUnreadable;
      company.reason = fill_in(
          tr("what its new-year archive holds cannot be read, so it is kept as it is ({1})"),
          {company.state_detail});
    } else if (std::string refusal = new_year_write_problem(context, company); !refusal.empty()) {
      company.write_problem = refusal;
      company.pass_over = PassOver::NewYearNotWritable;
      company.reason = fill_in(tr("its new-year folder {1} cannot be written: {2}"),
                               {company.new_year_folder, refusal});
    }
    // Measured for every company looked at, but added to new_year_bytes only when it is reopened.
    company.closing_folder_bytes =
        host.tree_bytes(paths.to_host(layout::year_folder_source(base, n, years.closing)));
    if (company.reopened()) plan.new_year_bytes += company.closing_folder_bytes;
    plan.companies.push_back(std::move(company));
  }

  // The non-empty test keeps this stop apart from NoCompany. For example, companies 2 and 5 both
  // passed over give "no company can be reopened: company 2 …; company 5 …".
  if (!plan.companies.empty() && plan.reopened().count() == 0) {
    // Every company passed over: nothing would be reopened, so nothing is
    // copied either.
    std::string text = tr("no company can be reopened");
    // The first reason follows ": ", and each later one follows "; ".
    const char* separator = ": ";
    for (const CompanyPlan& company : plan.companies) {
      text += separator +
              fill_in(tr("company {1} {2}"), {std::to_string(company.number), company.reason});
      separator = "; ";
    }
    plan.stops.push_back({StopKind::NothingToReopen, text});
  }

  plan.safety_copy_folder = archive::next_safety_copy_folder(context);
  plan.safety_copy_bytes = host.tree_bytes(data_host);
  // When the space cannot be read, free_bytes stays nullopt and no Space stop is possible.
  if (const auto space = host.space(paths.to_host(base))) plan.free_bytes = space->free;
  // For example, a 800-byte data folder plus 300 bytes of closing-year folders needs 1100 bytes;
  // with 1000 free, the Space stop is added.
  const std::uint64_t needed = plan.safety_copy_bytes + plan.new_year_bytes;
  // No Space stop is added when no company was found, since NoCompany already explains the stop or
  // the discovery failed.
  if (plan.free_bytes && plan.found.count() > 0 && *plan.free_bytes < needed) {
    plan.stops.push_back(
        {StopKind::Space,
         fill_in(tr("not enough free space for the copies: {1} bytes needed, {2} free"),
                 {std::to_string(needed), std::to_string(*plan.free_bytes)})});
  }
  return plan;
}

}  // namespace riapri::run
