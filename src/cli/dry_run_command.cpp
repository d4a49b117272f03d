#include "cli/dry_run_command.h"

#include <cstdio>

#include "session/exit_status.h"

namespace riapri::cli {

namespace {

std::string bytes_text(std::uint64_t bytes) {
  char b[48];
  std::snprintf(b, sizeof b, "%llu bytes (%.1f MB)", static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
  return b;
}

void print_company(const session::Session& session, const run::CompanyPlan& c, std::ostream& out) {
  out << "company " << c.number << ": " << (c.name.empty() ? "(no name)" : c.name) << "\n";
  out << "  closing-year archive: " << session.host_text(c.closing_archive) << "\n";
  out << "  new-year folder: " << session.host_text(c.new_year_folder) << ": "
      << run::new_year_state_text(c.state) << "\n";
  if (!c.not_counted.empty()) {
    out << "  rows not counted: " << c.not_counted << "\n";
  } else {
    const bool skipped = c.state == run::NewYearState::HoldsWork;
    out << (skipped ? "  rows the purge would delete were it not skipped:\n"
                    : "  rows the purge would delete:\n");
    for (const auto& p : c.purges) {
      out << "    " << p.table << " " << p.rows;
      if (!p.note.empty()) out << " (" << p.note << ")";
      out << "\n";
    }
    out << "  counters it would reset to 0:";
    for (std::size_t i = 0; i < c.counters.size(); ++i) {
      out << (i ? ", " : " ") << c.counters[i].name << "="
          << c.counters[i].value.value_or("(none)");
    }
    out << "\n";
  }
  if (!c.problem.empty()) out << "  the initialisation would fail: " << c.problem << "\n";
}

}  // namespace

int dry_run(const session::Session& session, const run::Plan& plan, const std::string& date_gate,
            std::ostream& out) {
  const auto& years = session.years();
  out << "dry run: closing year " << years.closing_text() << ", new year " << years.next_text()
      << "; nothing is changed\n";
  out << "companies found: " << plan.companies.size() << "\n";
  for (const auto& c : plan.companies) print_company(session, c, out);
  out << "safety copy: " << session.host_text(plan.safety_copy_folder) << ", "
      << bytes_text(plan.safety_copy_bytes) << "\n";
  out << "new-year folders to copy: " << bytes_text(plan.new_year_bytes) << "\n";
  out << "free space there: "
      << (plan.free_bytes ? bytes_text(*plan.free_bytes) : std::string("unknown")) << "\n";
  if (plan.in_use.empty()) out << "archives in use: none\n";
  for (const auto& u : plan.in_use)
    out << "archive in use: " << u.archive << ": " << u.holder << "\n";
  if (!plan.lock_holder.empty()) out << plan.lock_holder << "\n";

  std::vector<std::string> stops;
  if (!date_gate.empty()) stops.push_back(date_gate);
  stops.insert(stops.end(), plan.stops.begin(), plan.stops.end());
  if (stops.empty()) {
    out << "the run could go ahead" << std::endl;
    return session::kExitDone;
  }
  out << "the run would stop: ";
  for (std::size_t i = 0; i < stops.size(); ++i) out << (i ? "; " : "") << stops[i];
  out << std::endl;
  return session::kExitStopped;
}

}  // namespace riapri::cli
