/*
 * Builds the texts the window shows around a rollover run, and runs the execute button's click.
 * preview_run settles the installation and plans the run with a silent observer. It turns the plan
 * into the question's details and joins the plan's stop reasons into one line. execute_from_window
 * hands that preview to run_rollover, and afterwards it may offer an older closing year and start
 * again, re-enable cmd by the date gate for a run worth repeating, and show run_end's summary with
 * its next steps. cause_in_words turns two error numbers into plain words for both the end summary
 * and safety_copy_failure_text.
 */
#include "window/run_preview.h"

#include <algorithm>
#include <exception>

#include "operation/observer.h"
#include "operation/shown_text.h"
#include "operation/size_text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "session/date_gate.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::window {

namespace {

// What the run will do with a company, in a few words, from the same plan
// the run acts on.
std::string company_fate(const run::CompanyPlan& c) {
  // A company that is not reopened gets only its reason. The switch below covers reopened
  // companies, where the four states other than Absent and PlainCopy are shown by
  // run::new_year_state_text rather than by a fixed phrase.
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
  // The count covers every company in the plan, whether reopened or passed over. Each company then
  // gets one indented line with its fate, and its name is escaped by shown when it has one.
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
  // free_bytes is optional: when the free space could not be measured, the line reads "unknown"
  // rather than a size.
  t +=
      fill_in(tr("Free space there: {1}"), {plan.free_bytes ? operation::size_text(*plan.free_bytes)
                                                            : std::string(tr("unknown"))}) +
      "\n";
  // "none" is written only when no archive is in use; otherwise each archive gets its own line
  // with its holder.
  if (plan.in_use.empty()) t += std::string(tr("Archives in use: none")) + "\n";
  for (const auto& u : plan.in_use) {
    t += fill_in(tr("Archive in use: {1} ({2})"), {u.archive, u.holder}) + "\n";
  }
  if (!plan.lock_holder.empty()) t += plan.lock_holder + "\n";
  // The stop reasons close the text, each on its own indented line, so the question's details end
  // with why the run would not go ahead.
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
    // Throws as run::settle_installation does, caught below together with whatever planning
    // throws. It writes PercorsoBase and PercorsoMdw before planning, so the form shows the
    // installation even when the plan then fails.
    settle_installation(form);
    operation::SilentObserver quiet;
    preview.plan = run::plan_rollover(form.context(), quiet);
    preview.details = plan_text(*preview.plan);
    // Stops are joined with "; ", e.g. stops "A" and "B" give "A; B". stop stays "" when the plan
    // has no stops, and then run_rollover's question does not refuse Yes.
    for (std::size_t i = 0; i < preview.plan->stops.size(); ++i) {
      preview.stop += (i ? "; " : "") + preview.plan->stops[i].text;
    }
  } catch (const std::exception& e) {
    // A failed plan leaves plan empty and stop "", so the question refuses nothing and the run
    // itself meets the failure and reports it; details still tell why there is no plan.
    preview.plan.reset();
    preview.details =
        fill_in(tr("The plan of the run could not be made: {1}"), {operation::error_text(e)}) +
        "\n";
  }
  return preview;
}

std::string cause_in_words(long error, const std::string& holder) {
  switch (error) {
    case platform::err::kDiskFull:
      return tr("the disk is full");
    case platform::err::kPermissionDenied:
      // With no holder known, the phrase names nobody. run_end supplies a holder from the plan
      // through holder_of.
      return holder.empty() ? std::string(tr("the archive is in use"))
                            : fill_in(tr("the archive is in use by {1}"), {holder});
    default:
      return "";
  }
}

namespace {

// What holds company `number`'s archives, as the plan found it.
std::string holder_of(const run::Rollover& rollover, int number) {
  if (!rollover.plan) return "";
  for (const run::CompanyPlan& c : rollover.plan->companies) {
    if (c.number != number) continue;
    // The new-year holder is preferred over the closing-year one, and the first company with that
    // number decides. Returns "" when the number is not in the plan or the rollover has no plan.
    return c.new_year_holder.empty() ? c.closing_holder : c.new_year_holder;
  }
  return "";
}

}  // namespace

RunEnd run_end(const run::Rollover& rollover) {
  RunEnd end;
  std::string opened;
  for (std::size_t i = 0; i < rollover.opened.size(); ++i) {
    // Company numbers are joined by ", ", e.g. opened {2, 5} gives "2, 5"; an empty list reads
    // "none".
    opened += (i ? ", " : "") + std::to_string(rollover.opened[i]);
  }
  std::string& t = end.text;
  t = fill_in(tr("Companies reopened: {1}"), {opened.empty() ? std::string(tr("none")) : opened}) +
      "\n";
  // Each company that was not reopened, with its own reason, and what
  // failed in plain words where the error tells it.
  bool named = false, failed = false, disk_full = false;
  for (const run::CompanyResult& c : rollover.companies) {
    if (c.outcome == run::CompanyOutcome::Reopened) continue;
    t += fill_in(tr("Company {1} not reopened: {2}"),
                 {std::to_string(c.number), operation::shown(c.reason)}) +
         "\n";
    named = true;
    // A passed-over company sets only `named`. A failed one also sets `failed`, and `disk_full`
    // once any failure was a full disk, which picks the advice below.
    if (c.outcome != run::CompanyOutcome::Failed) continue;
    failed = true;
    disk_full = disk_full || c.error == platform::err::kDiskFull;
    const std::string words = cause_in_words(c.error, holder_of(rollover, c.number));
    if (!words.empty()) t += "  " + fill_in(tr("Cause: {1}."), {words}) + "\n";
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
  t += "\n";
  // A failure outranks companies merely passed over, which in turn outrank a clean run. A run with
  // nothing opened and nothing named gets no advice line.
  if (failed) {
    end.icon = Icon::Exclamation;
    t += disk_full ? tr("What to do: free some space on the disk and run again (ESEGUI), or put "
                        "the safety copy back with Ripristina...")
                   : tr("What to do: remove the cause and run again (ESEGUI), or put the safety "
                        "copy back with Ripristina...");
    if (!rollover.opened.empty()) {
      t += "\n";
      t += tr("The companies reopened can have their carry-overs now (Riporti di apertura...).");
    }
  } else if (named) {
    end.icon = Icon::Exclamation;
    t +=
        tr("What to do: the companies not reopened were left as they were; remove the cause "
           "and run again (ESEGUI). The companies reopened can have their carry-overs now "
           "(Riporti di apertura...).");
  } else if (!rollover.opened.empty()) {
    t +=
        tr("Next: carry the opening stock and the open items over with Riporti di "
           "apertura..., then check the new year with Verifica. Should the run need undoing, "
           "Ripristina... puts the safety copy back.");
  }
  // Steps: CarryOvers and Verification whenever a company was reopened, with Restore appended
  // after a failure. E.g. one company reopened and one failed gives CarryOvers, Verification,
  // Restore, with the Exclamation icon.
  if (!rollover.opened.empty()) {
    end.steps = {NextStep::CarryOvers, NextStep::Verification};
  }
  if (failed) end.steps.push_back(NextStep::Restore);
  return end;
}

std::string run_summary(const run::Rollover& rollover) { return run_end(rollover).text; }

std::string safety_copy_failure_text(const run::Rollover& rollover) {
  // No holder is passed, so a permission error reads without one. When the error number has no
  // words, the rollover's own cause is used; with neither, no Cause line is written.
  const std::string words = cause_in_words(rollover.error);
  std::string t;
  if (!words.empty()) {
    t = fill_in(tr("Cause: {1}."), {words});
  } else if (!rollover.cause.empty()) {
    t = fill_in(tr("Cause: {1}."), {rollover.cause});
  }
  if (!t.empty()) t += "\n";
  // The advice depends only on whether the error number is disk full, not on which Cause line was
  // written.
  t += rollover.error == platform::err::kDiskFull
           ? tr("What to do: free some space on the disk, then run again (ESEGUI).")
           : tr("What to do: remove the cause, then run again (ESEGUI).");
  return t;
}

run::Rollover execute_from_window(Form& form, Shell& shell, const run::Gate& gate) {
  // Cleared first, so that a run ending without the summary box leaves no step from an earlier
  // click.
  form.next_step = NextStep::None;
  const RunPreview preview = preview_run(form);
  const run::Rollover result = run_rollover(form, shell, gate, &preview);
  // No archive of the closing year, but of others: the newest is offered,
  // and the window starts again on it.
  if (result.outcome == run::Outcome::NotConfirmed && preview.plan &&
      !preview.plan->closing_years_found.empty()) {
    const int newest = preview.plan->closing_years_found.back();
    const std::string year = std::to_string(newest);
    if (shell.message_box(
            fill_in(tr("No company has an archive of the closing year {1}; the "
                       "newest closing year with archives is {2}.\nOpen the "
                       "closing year {2} (new year {3})?"),
                    {form.env().years.closing_text(), year, std::to_string(newest + 1)}),
            Buttons::YesNo, Icon::Question, "") != Answer::Yes) {
      return result;
    }
    // If cmd is enabled after the switch, the whole click repeats on that year with the same gate.
    // Otherwise the date gate's advice says why the year cannot be run now.
    open_closing_year(form, newest);
    if (form.cmd.enabled) return execute_from_window(form, shell, gate);
    const session::DateGate closed = session::date_gate(form.env().clock->now(), form.env().years);
    shell.message_box(closed.advice(), Buttons::OK, Icon::Exclamation, "");
    return result;
  }
  // Worth repeating: a run the failed safety copy stopped, or a run with errors that reopened
  // fewer companies than it has results for, e.g. 2 of 3.
  const bool again = (result.outcome == run::Outcome::Stopped &&
                      result.stop == run::StopReason::SafetyCopyFailed) ||
                     (result.outcome == run::Outcome::DoneWithErrors &&
                      result.opened.size() < result.companies.size());
  // cmd follows the date gate rather than simply being enabled. Without a clock, cmd is left as it
  // was.
  if (again && form.env().clock != nullptr) {
    form.cmd.enabled = session::date_gate(form.env().clock->now(), form.env().years).open();
    form.changed();
  }
  // Only runs that went through get the summary box, and the step the user picks is left in
  // form.next_step.
  if (result.outcome == run::Outcome::Done || result.outcome == run::Outcome::DoneWithErrors) {
    const RunEnd end = run_end(result);
    form.next_step = shell.offer_next_step(end.text, end.icon, "", end.steps);
  }
  return result;
}

}  // namespace riapri::window
