#include "window/run_preview.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "operation/observer.h"
#include "operation/shown_text.h"
#include "platform/os/error.h"
#include "window/rollover_adapter.h"

namespace riapri::window {

namespace {

std::string size_text(std::uint64_t bytes) {
  char b[48];
  if (bytes >= 1024ull * 1024 * 1024) {
    std::snprintf(b, sizeof b, "%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  } else {
    std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  }
  return b;
}

std::string error_text(const std::exception& e) {
  const auto* pe = dynamic_cast<const platform::Error*>(&e);
  return pe ? "Error " + std::to_string(pe->number()) + " (" + pe->description() + ")"
            : std::string(e.what());
}

// What the run will do with a company, in a few words, from the same plan
// the run acts on.
std::string company_fate(const run::CompanyPlan& c) {
  if (!c.reopened()) return "will be passed over: " + c.reason;
  std::string fate;
  switch (c.state) {
    case run::NewYearState::Absent:
      fate = "will be reopened (new-year folder made from the closing year)";
      break;
    case run::NewYearState::PlainCopy:
      fate = "will be reopened (its new-year folder, a plain copy, is replaced)";
      break;
    case run::NewYearState::Unreadable:
      fate = "will be reopened (its unreadable new-year archive is replaced)";
      break;
    case run::NewYearState::HoldsWork:
    case run::NewYearState::InUse:
    case run::NewYearState::InTheWay:
      fate = std::string("new-year folder: ") + run::new_year_state_text(c.state);
      break;
  }
  if (!c.problem.empty()) fate += "; " + c.problem;
  return fate;
}

std::string plan_text(const run::Plan& plan) {
  std::string t = "Companies found: " + std::to_string(plan.companies.size()) + "\n";
  for (const auto& c : plan.companies) {
    t += "  company " + std::to_string(c.number);
    if (!c.name.empty()) t += " (" + operation::shown(c.name) + ")";
    t += ": " + company_fate(c) + "\n";
  }
  t += "Safety copy: " + plan.safety_copy_folder + ", " + size_text(plan.safety_copy_bytes) + "\n";
  t += "New-year folders to copy: " + size_text(plan.new_year_bytes) + "\n";
  t += "Free space there: " + (plan.free_bytes ? size_text(*plan.free_bytes) : "unknown") + "\n";
  if (plan.in_use.empty()) t += "Archives in use: none\n";
  for (const auto& u : plan.in_use) t += "Archive in use: " + u.archive + " (" + u.holder + ")\n";
  if (!plan.lock_holder.empty()) t += plan.lock_holder + "\n";
  if (!plan.stops.empty()) {
    t += "The run would stop:";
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
    preview.details = "The plan of the run could not be made: " + error_text(e) + "\n";
  }
  return preview;
}

std::string run_summary(const run::Rollover& rollover, const RunPreview& preview) {
  std::string t = "Companies reopened: ";
  if (rollover.opened.empty()) t += "none";
  for (std::size_t i = 0; i < rollover.opened.size(); ++i) {
    t += (i ? ", " : "") + std::to_string(rollover.opened[i]);
  }
  t += "\n";
  if (preview.plan) {
    for (const auto& c : preview.plan->companies) {
      if (std::find(rollover.opened.begin(), rollover.opened.end(), c.number) !=
          rollover.opened.end()) {
        continue;
      }
      t += "Company " + std::to_string(c.number) + " not reopened: ";
      if (!c.reopened()) {
        t += c.reason;
      } else if (!c.problem.empty()) {
        t += c.problem;
      } else {
        t += "an error was reported (see the event list and the log)";
      }
      t += "\n";
    }
  }
  const run::RunFiles& f = rollover.files;
  if (!f.safety_copy.empty()) t += "Safety copy: " + f.safety_copy + "\n";
  if (!f.log.empty()) t += "Log: " + f.log + "\n";
  if (!f.report.empty()) t += "Report: " + f.report + "\n";
  t += "Verifica checks the new year against the closing year at any time; Ripristina... puts a "
       "safety copy back as the data folder.";
  return t;
}

run::Rollover execute_from_window(Form& form, Shell& shell, const run::Gate& gate) {
  const RunPreview preview = preview_run(form);
  const run::Rollover result = run_rollover(form, shell, gate, &preview);
  if (result.outcome == run::Outcome::Done || result.outcome == run::Outcome::DoneWithErrors) {
    shell.message_box(run_summary(result, preview), Buttons::OK, Icon::Information, "");
  }
  return result;
}

}  // namespace riapri::window
