/*
 * Prints the dry-run plan and turns it into an exit status. print_company writes one block per
 * company: its archives with any holder, the state of the new-year folder, then either why rows
 * could not be counted or the rows the purge would delete and the counters it would reset, and
 * last why the company would be passed over. dry_run adds sizes, free space and archives in use,
 * then picks the last line. Any stop returns kExitStopped; otherwise companies not reopened or a
 * failed search return kExitErrors; else kExitDone.
 */
#include "cli/dry_run_command.h"

#include "operation/shown_text.h"
#include "platform/os/translation.h"
#include "session/exit_status.h"

namespace riapri::cli {

namespace {

using operation::shown;

std::string bytes_text(std::uint64_t bytes) {
  // Bytes are divided by 1048576 before formatting, so 1572864 bytes is 1.5 MB.
  std::string mb = platform::os::amount_text(static_cast<double>(bytes) / (1024.0 * 1024.0));
  mb.pop_back();  // one decimal
  return fill_in(tr("{1} bytes ({2} MB)"), {std::to_string(bytes), mb});
}

void print_company(const session::Session& session, const run::CompanyPlan& c, std::ostream& out) {
  out << fill_in(tr("company {1}: {2}"),
                 {std::to_string(c.number),
                  c.name.empty() ? std::string(tr("(no name)")) : shown(c.name)})
      << "\n";
  out << "  "
      << fill_in(tr("closing-year archive: {1}"), {shown(session.host_text(c.closing_archive))});
  if (!c.closing_holder.empty()) out << " " << fill_in(tr("(in use: {1})"), {c.closing_holder});
  out << "\n";
  out << "  "
      << fill_in(tr("new-year folder: {1}: {2}"),
                 {shown(session.host_text(c.new_year_folder)), run::new_year_state_text(c.state)});
  if (!c.state_detail.empty()) out << " (" << shown(c.state_detail) << ")";
  if (!c.new_year_holder.empty()) out << " (" << c.new_year_holder << ")";
  out << "\n";
  if (!c.not_counted.empty()) {
    out << "  " << fill_in(tr("rows not counted: {1}"), {shown(c.not_counted)}) << "\n";
  } else {
    // The rows are listed even for a company that is passed over, and the wording tells the two
    // cases apart.
    out << "  "
        << (c.reopened() ? tr("rows the purge would delete:")
                         : tr("rows the purge would delete were it not passed over:"))
        << "\n";
    for (const auto& p : c.purges) {
      out << "    " << shown(p.table) << " " << p.rows;
      if (!p.note.empty()) out << " (" << shown(p.note) << ")";
      out << "\n";
    }
    out << "  " << tr("counters it would reset to 0:");
    for (std::size_t i = 0; i < c.counters.size(); ++i) {
      // A counter with no value shows "(none)"; the first entry is preceded by a space, each later
      // one by a comma.
      out << (i ? ", " : " ") << c.counters[i].name << "="
          << shown(c.counters[i].value.value_or(tr("(none)")));
    }
    out << "\n";
  }
  if (!c.reopened()) out << "  " << fill_in(tr("passed over: {1}"), {shown(c.reason)}) << "\n";
}

}  // namespace

int dry_run(const session::Session& session, const run::Plan& plan, const std::string& date_gate,
            std::ostream& out) {
  const auto& years = session.years();
  out << fill_in(tr("dry run: closing year {1}, new year {2}; nothing is changed"),
                 {years.closing_text(), years.next_text()})
      << "\n";
  out << fill_in(tr("companies found: {1}"), {std::to_string(plan.companies.size())}) << "\n";
  for (const auto& c : plan.companies) print_company(session, c, out);
  out << fill_in(tr("safety copy: {1}, {2}"), {shown(session.host_text(plan.safety_copy_folder)),
                                               bytes_text(plan.safety_copy_bytes)})
      << "\n";
  out << fill_in(tr("new-year folders to copy: {1}"), {bytes_text(plan.new_year_bytes)}) << "\n";
  out << fill_in(tr("free space there: {1}"),
                 {plan.free_bytes ? bytes_text(*plan.free_bytes) : std::string(tr("unknown"))})
      << "\n";
  if (plan.in_use.empty()) out << tr("archives in use: none") << "\n";
  for (const auto& u : plan.in_use) {
    out << fill_in(tr("archive in use: {1}: {2}"), {shown(u.archive), shown(u.holder)}) << "\n";
  }
  if (!plan.lock_holder.empty()) out << plan.lock_holder << "\n";

  std::vector<std::string> stops;
  // The date gate is listed before the plan's own stops, and a single stop wins over any errors
  // found below.
  if (!date_gate.empty()) stops.push_back(date_gate);
  for (const auto& stop : plan.stops) stops.push_back(stop.text);
  if (!stops.empty()) {
    std::string said;
    for (std::size_t i = 0; i < stops.size(); ++i) said += (i ? "; " : "") + shown(stops[i]);
    out << fill_in(tr("the run would stop: {1}"), {said}) << std::endl;
    return session::kExitStopped;
  }
  // Reached only with no stop; the errors list a failed search and each company not reopened.
  if (plan.ends_with_errors()) {
    std::vector<std::string> errors;
    if (plan.found.failed) errors.push_back(tr("the search for companies failed"));
    for (const auto& c : plan.companies) {
      if (c.reopened()) continue;
      errors.push_back(fill_in(tr("company {1} would not be reopened: {2}"),
                               {std::to_string(c.number), shown(c.reason)}));
    }
    std::string said;
    for (std::size_t i = 0; i < errors.size(); ++i) said += (i ? "; " : "") + errors[i];
    out << fill_in(tr("the run could go ahead, but would end with errors: {1}"), {said})
        << std::endl;
    return session::kExitErrors;
  }
  out << tr("the run could go ahead") << std::endl;
  return session::kExitDone;
}

}  // namespace riapri::cli
