#include "window/run_preview.h"

#include <algorithm>
#include <exception>

#include "operation/observer.h"
#include "operation/shown_text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "window/rollover_adapter.h"

namespace riapri::window {

namespace {

// What the run will do with a company, in a few words, from the same plan
// the run acts on.
std::string company_fate(const run::CompanyPlan& c) {
  if (!c.reopened()) return fill_in(tr("will be passed over: {1}"), {c.reason});
  std::string fate;
  switch (c.state) {
    case run::NewYearState::Absent:
      fate = tr("will be reopened (new-year folder made from the closing year)");
      break;
    case run::NewYearState::PlainCopy:
      fate = tr("will be reopened (its new-year folder, a plain copy, is replaced)");
      break;
    case run::NewYearState::Unreadable:
    case run::NewYearState::HoldsWork:
    case run::NewYearState::InUse:
    case run::NewYearState::InTheWay:
      fate = fill_in(tr("new-year folder: {1}"), {run::new_year_state_text(c.state)});
      break;
  }
  if (!c.problem.empty()) fate += "; " + c.problem;
  return fate;
}

std::string plan_text(const run::Plan& plan) {
  std::string t =
      fill_in(tr("Companies found: {1}"), {std::to_string(plan.companies.size())}) + "\n";
  for (const auto& c : plan.companies) {
    const std::string number = std::to_string(c.number);
    t += "  " +
         (c.name.empty() ? fill_in(tr("company {1}: {2}"), {number, company_fate(c)})
                         : fill_in(tr("company {1} ({2}): {3}"),
                                   {number, operation::shown(c.name), company_fate(c)})) +
         "\n";
  }
  t += fill_in(tr("Safety copy: {1}, {2}"),
               {plan.safety_copy_folder, operation::size_text(plan.safety_copy_bytes)}) +
       "\n";
  t += fill_in(tr("New-year folders to copy: {1}"), {operation::size_text(plan.new_year_bytes)}) +
       "\n";
  t +=
      fill_in(tr("Free space there: {1}"), {plan.free_bytes ? operation::size_text(*plan.free_bytes)
                                                            : std::string(tr("unknown"))}) +
      "\n";
  if (plan.in_use.empty()) t += std::string(tr("Archives in use: none")) + "\n";
  for (const auto& u : plan.in_use) {
    t += fill_in(tr("Archive in use: {1} ({2})"), {u.archive, u.holder}) + "\n";
  }
  if (!plan.lock_holder.empty()) t += plan.lock_holder + "\n";
  if (!plan.stops.empty()) {
    t += tr("The run would stop:");
    for (const auto& s : plan.stops) t += "\n  " + s.text;
    t += "\n";
  }
  return t;
}

}  // namespace

RunPreview preview_run(Form& form) {
  RunPreview preview;
  try {
    settle_installation(form);
    operation::SilentObserver quiet;
    preview.plan = run::plan_rollover(form.context(), quiet);
    preview.details = plan_text(*preview.plan);
    for (std::size_t i = 0; i < preview.plan->stops.size(); ++i) {
      preview.stop += (i ? "; " : "") + preview.plan->stops[i].text;
    }
  } catch (const std::exception& e) {
    preview.plan.reset();
    preview.details =
        fill_in(tr("The plan of the run could not be made: {1}"), {operation::error_text(e)}) +
        "\n";
  }
  return preview;
}

std::string run_summary(const run::Rollover& rollover) {
  std::string opened;
  for (std::size_t i = 0; i < rollover.opened.size(); ++i) {
    opened += (i ? ", " : "") + std::to_string(rollover.opened[i]);
  }
  std::string t =
      fill_in(tr("Companies reopened: {1}"), {opened.empty() ? std::string(tr("none")) : opened}) +
      "\n";
  // Each company that was not reopened, with its own reason.
  bool named = false;
  for (const run::CompanyResult& c : rollover.companies) {
    if (c.outcome == run::CompanyOutcome::Reopened) continue;
    t += fill_in(tr("Company {1} not reopened: {2}"),
                 {std::to_string(c.number), operation::shown(c.reason)}) +
         "\n";
    named = true;
  }
  // Every company reopened, yet a check or the report failed.
  if (!named && rollover.outcome == run::Outcome::DoneWithErrors) {
    t += std::string(tr("Every company was reopened, but a step reported an error: see the "
                        "report and the log.")) +
         "\n";
  }
  const run::RunFiles& f = rollover.files;
  if (!f.safety_copy.empty()) t += fill_in(tr("Safety copy: {1}"), {f.safety_copy}) + "\n";
  if (!f.log.empty()) t += fill_in(tr("Log: {1}"), {f.log}) + "\n";
  if (!f.report.empty()) t += fill_in(tr("Report: {1}"), {f.report}) + "\n";
  t +=
      tr("Verifica checks the new year against the closing year at any time; Ripristina... puts "
         "a safety copy back as the data folder.");
  return t;
}

run::Rollover execute_from_window(Form& form, Shell& shell, const run::Gate& gate) {
  const RunPreview preview = preview_run(form);
  const run::Rollover result = run_rollover(form, shell, gate, &preview);
  if (result.outcome == run::Outcome::Done || result.outcome == run::Outcome::DoneWithErrors) {
    shell.message_box(run_summary(result), Buttons::OK, Icon::Information, "");
  }
  return result;
}

}  // namespace riapri::window
