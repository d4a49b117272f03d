/*
 * Runs the carry-overs and the refreshes of carried figures for a list of companies, and builds
 * the texts that ask for, list and sum up those runs. carry_states reads each company that has a
 * new-year archive into a CarryState. carry_question and refresh_question turn those states into
 * confirmation boxes. run_carry_overs and run_refreshes pass the gate, ask, and work each company
 * through the adapter functions: opening stock then open items, or the two refreshes. They report
 * each result through `done` and then verify the companies touched. not_runnable_reason is the one
 * test, shared by runs, texts and headings, of whether a company can be worked.
 */
#include "window/carry_overs.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "accounting/company_register.h"
#include "layout/installation_layout.h"
#include "operation/new_year_mark.h"
#include "operation/observer.h"
#include "operation/shown_text.h"
#include "platform/db/connection.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "verify/verification.h"
#include "warehouse/opening_stock.h"
#include "window/carry_over_adapter.h"
#include "window/refresh_report.h"

namespace riapri::window {

namespace db = platform::db;

namespace {

// An archive counts as present when listing its path with normal attributes returns any entry; an
// exception from the listing counts as absent, so carry_states skips that company instead of
// failing.
bool archive_exists(const Form& form, const std::string& windows_path) {
  try {
    return !form.fs().dir(windows_path, platform::fs::kAttrNormal).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Built from the installation base, the company's folder name and years.next(), so it always
// points at the year being opened, never the closing one.
std::string new_year_archive(const Form& form, int company) {
  return layout::company_archive_path(form.PercorsoBase, layout::company_folder_name(company),
                                      form.env().years.next());
}

// Reads the state of `state.company` from its new-year archive.
void read_state(const Form& form, CarryState& state) {
  // Opened read-only; any read below that throws leaves this function before close and reaches
  // carry_states, which keeps the error text in the state.
  db::Connection connection(form.paths(), form.env().busy_timeout_ms);
  connection.set_mode(db::Mode::Read);
  connection.open(layout::archive_connection_string(
      form.env().settings, new_year_archive(form, state.company), form.PercorsoMdw));
  state.name = accounting::company_name(connection, layout::company_folder_name(state.company));
  state.opening_movements = warehouse::opening_movements(connection);
  // Looked up in the new year; when nothing was carried open_items stays empty, which the texts
  // and refresh_company test before dereferencing it.
  state.open_items = accounting::carried_open_items(connection, form.env().years.next());
  state.set_up = operation::set_up_by_a_run(connection, form.env().years.next());
  connection.close();
}

// The singular or plural form is chosen from the count, so 1 item picks "{1} item, total {2}";
// both figures are formatted by the platform's count and amount helpers.
std::string items_text(long long items, double total) {
  return fill_in(
      trn("{1} item, total {2}", "{1} items, total {2}", static_cast<unsigned long>(items)),
      {platform::os::count_text(items), platform::os::amount_text(total)});
}

std::string movements_text(long long movements) {
  return fill_in(trn("{1} movement", "{1} movements", static_cast<unsigned long>(movements)),
                 {platform::os::count_text(movements)});
}

// What the opening stock of `company` became; true when it is carried now.
bool carry_opening_stock(Form& form, Shell& shell, const CarryState& before, CarryResult& result) {
  using warehouse::OpeningStockOutcome;
  // Returns true so an opening stock carried by an earlier run still lets the company end as ok.
  if (before.opening_stock_done()) {
    // A second opening stock would be refused by ending the program: not run.
    result.opening_stock = fill_in(tr("already carried ({1}): not run again"),
                                   {movements_text(before.opening_movements)});
    return true;
  }
  // Return instead of EndProgram, so a refusal comes back here and the remaining companies still
  // run.
  const warehouse::OpeningStockResult r =
      run_opening_stock(form, shell, before.company, AlreadyOpened::Return);
  switch (r.outcome) {
    case OpeningStockOutcome::Done:
      result.opening_stock = fill_in(tr("done: {1}"), {movements_text(r.movements)});
      return true;
    case OpeningStockOutcome::NoArticle:
      result.opening_stock = tr("not done: the closing year has no article");
      return false;
    // Counted as carried, like the earlier-run case above: the new year already has its opening
    // stock, though the state read before the run did not show it.
    case OpeningStockOutcome::AlreadyOpened:
      result.opening_stock = tr("refused: the new year already holds opening movements");
      return true;
    case OpeningStockOutcome::NotSetUp:
      result.opening_stock = fill_in(tr("refused: {1}"), {operation::not_set_up_reason()});
      return false;
    case OpeningStockOutcome::Failed:
      break;
  }
  // Reached only from Failed; the error itself was shown in a box by the adapter when it was
  // reported.
  result.opening_stock = tr("failed: see the error shown");
  return false;
}

// What the open items of `company` became; true when they are carried now.
bool carry_items(Form& form, Shell& shell, int company, bool again, CarryResult& result) {
  using accounting::OpenItemsOutcome;
  const accounting::OpenItemsResult r = run_open_items(form, shell, company, again);
  switch (r.outcome) {
    case OpenItemsOutcome::Done:
      result.open_items = fill_in(again ? tr("carried again: {1}") : tr("done: {1}"),
                                  {items_text(r.carried, r.carried_total)});
      // Leftover items make the company not ok even though the outcome is Done: 10 carried and 2
      // not carried gives "done: …; 2 not carried" and false.
      if (r.not_carried > 0) {
        result.open_items +=
            "; " + fill_in(tr("{1} not carried"), {platform::os::count_text(r.not_carried)});
        return false;
      }
      return true;
    // An earlier carry-over counts as carried, so it does not make the company fail; only a
    // new-year archive no run set up or a failure does.
    case OpenItemsOutcome::Refused:
      result.open_items = fill_in(tr("refused: already carried on {1} ({2})"),
                                  {r.earlier.when, items_text(r.earlier.items, r.earlier.total)});
      return true;
    case OpenItemsOutcome::NotSetUp:
      result.open_items = fill_in(tr("refused: {1}"), {operation::not_set_up_reason()});
      return false;
    case OpenItemsOutcome::Failed:
      break;
  }
  result.open_items = tr("failed: see the error shown");
  return false;
}

// The refresh of each kind `state` holds carried, as a preview with
// `dry_run`.
RefreshResult refresh_company(Form& form, Shell& shell, const CarryState& state, bool dry_run) {
  RefreshResult result;
  result.company = state.company;
  // A company that cannot be worked gets only this summary: no report, no conflicts, and its
  // status keeps its default.
  if (const std::string why = not_runnable_reason(state); !why.empty()) {
    result.summary = fill_in(tr("refresh not run: {1}"), {why});
    return result;
  }
  std::ostringstream report;
  std::vector<std::string> parts;
  std::vector<int> statuses;
  // Only a kind already carried is refreshed, the opening stock before the open items; `report` is
  // passed as both streams, so every line of both goes into one text.
  if (state.opening_stock_done()) {
    const warehouse::OpeningStockRefreshResult r =
        run_opening_stock_refresh(form, shell, state.company, dry_run);
    statuses.push_back(report_opening_stock_refresh(r, state.company, dry_run, report, report));
    parts.push_back(opening_stock_refresh_summary(r));
    result.conflicts += static_cast<long long>(r.refresh.conflicts.size());
  } else {
    parts.push_back(tr("opening stock: not carried, nothing to refresh"));
  }
  if (state.open_items) {
    const accounting::OpenItemsRefreshResult r =
        run_open_items_refresh(form, shell, state.company, dry_run);
    statuses.push_back(report_open_items_refresh(r, state.company, dry_run, report, report));
    parts.push_back(open_items_refresh_summary(r));
    result.conflicts += static_cast<long long>(r.refresh.conflicts.size());
  } else {
    parts.push_back(tr("open items: not carried, nothing to refresh"));
  }
  // Reset once, after both refreshes, so the pointer stays busy between them.
  shell.set_pointer(Pointer::Default);
  // Parts are joined with "; ", so two parts give "A; B".
  for (std::size_t i = 0; i < parts.size(); ++i) result.summary += (i ? "; " : "") + parts[i];
  result.report = report.str();
  // The worst (largest) status of the refreshes that ran: 0 and 2 give 2. With none run, the
  // default is left.
  if (!statuses.empty()) result.status = *std::max_element(statuses.begin(), statuses.end());
  return result;
}

// The verification of `companies` into `report` and `status`.
template <typename Run>
void verify_into(Form& form, const std::vector<int>& companies, Run& run) {
  // A template so that both CarryRun and RefreshRun can receive the verification report and
  // status.
  try {
    const verify::Verification v = verify::verify_companies(form.context(), companies);
    run.report = verify::verification_report(v, form.env().years, form.env().clock->now());
    run.status = v.status();
  } catch (const std::exception& e) {
    run.report =
        fill_in(tr("The verification could not run: {1}"), {operation::error_text(e)}) + "\n";
    // A verification that cannot run is reported with status 2, so the run never looks as if every
    // check held.
    run.status = 2;
  }
}

}  // namespace

// `failed` lists the companies of the run that are not ok. `left_out` lists the companies in
// `listed` that cannot be worked and were not in the run; run_carry_overs passes an empty list, so
// its heading never names those.
std::string carry_heading(const CarryRun& run, const std::vector<CarryState>& listed) {
  std::vector<std::string> failed;
  for (const CarryResult& r : run.companies) {
    if (r.ok) continue;
    failed.push_back(fill_in(tr("company {1}: opening stock {2}; open items {3}"),
                             {std::to_string(r.company), r.opening_stock, r.open_items}));
  }
  std::vector<std::string> left_out;
  for (const CarryState& s : listed) {
    const std::string why = not_runnable_reason(s);
    if (why.empty()) continue;
    bool in_run = false;
    // A company counts as in the run when any result carries its number.
    for (const CarryResult& r : run.companies) in_run = in_run || r.company == s.company;
    if (!in_run) {
      left_out.push_back(
          fill_in(tr("Company {1} not carried: {2}"), {std::to_string(s.company), why}));
    }
  }
  const auto total = static_cast<unsigned long>(run.companies.size());
  std::string heading;
  // Checked first, so a run with no companies says nothing was carried, whatever the verification
  // status.
  if (total == 0) {
    heading = tr("Nothing was carried: see below.");
  } else if (failed.empty()) {
    heading =
        run.status == 0 && left_out.empty() ? tr("Carry-overs done; every check holds.")
        : run.status == 0
            ? tr("Carry-overs done for the companies ticked; their checks hold.")
            : tr("Carry-overs done, but the verification below does not hold for every company.");
  } else {
    // Plural chosen by the total: 3 companies with 1 failure read "done for 2 of 3 companies; not
    // done for company …".
    heading = fill_in(trn("Carry-overs done for {1} of {2} company; not done for",
                          "Carry-overs done for {1} of {2} companies; not done for", total),
                      {std::to_string(total - failed.size()), std::to_string(total)});
    for (std::size_t i = 0; i < failed.size(); ++i) heading += (i ? "; " : " ") + failed[i];
    heading += ".";
  }
  for (const std::string& l : left_out) heading += " " + l + ".";
  return heading;
}

std::string opening_stock_text(const CarryState& state) {
  // "-" for a company whose new-year archive could not be read, since its figures are unknown.
  if (!state.error.empty()) return "-";
  if (!state.opening_stock_done()) return tr("not carried");
  return fill_in(tr("carried: {1}"), {movements_text(state.opening_movements)});
}

std::string open_items_text(const CarryState& state) {
  if (!state.error.empty()) return "-";
  if (!state.open_items) return tr("not carried");
  return fill_in(
      tr("carried on {1}: {2}"),
      {state.open_items->when, items_text(state.open_items->items, state.open_items->total)});
}

// Checks go in order: read error, then no closing-year archive, then not set up. The empty string
// means the company can be worked.
std::string not_runnable_reason(const CarryState& state) {
  if (!state.error.empty()) {
    return fill_in(tr("the new-year archive cannot be read: {1}"), {state.error});
  }
  if (!state.has_closing_year) return tr("no closing-year archive to carry from");
  if (!state.set_up) return fill_in(tr("not ready: {1}"), {operation::not_set_up_reason()});
  return "";
}

std::vector<CarryState> carry_states(const Form& form) {
  std::vector<CarryState> states;
  const auto& years = form.env().years;
  // Companies 1 to kMaxCompanies are tried. Only those with a new-year archive are listed, and one
  // that cannot be read is kept with its error rather than dropped.
  for (int n = 1; n <= layout::kMaxCompanies; ++n) {
    if (!archive_exists(form, new_year_archive(form, n))) continue;
    CarryState state;
    state.company = n;
    state.has_closing_year =
        archive_exists(form, layout::company_archive_path(
                                 form.PercorsoBase, layout::company_folder_name(n), years.closing));
    try {
      read_state(form, state);
    } catch (const std::exception& e) {
      state.error = operation::error_text(e);
    }
    states.push_back(std::move(state));
  }
  return states;
}

std::string carry_question(const CarryRequest& request, const std::vector<CarryState>& states,
                           int new_year) {
  std::string text = fill_in(tr("Carry over into the new year {1}:"), {std::to_string(new_year)});
  for (int company : request.companies) {
    // A requested company missing from `states` keeps a state holding only its number, so the box
    // shows it without a name.
    CarryState state;
    state.company = company;
    for (const CarryState& s : states) {
      if (s.company == company) state = s;
    }
    std::vector<std::string> parts;
    parts.push_back(state.opening_stock_done() ? tr("opening stock already carried: not again")
                                               : tr("the opening stock"));
    parts.push_back(!state.open_items ? tr("the open items")
                    : request.again ? tr("the open items A SECOND TIME (they are already carried)")
                                    : tr("open items already carried: not again"));
    std::string what;
    for (std::size_t i = 0; i < parts.size(); ++i) what += (i ? "; " : "") + parts[i];
    const std::string number = std::to_string(company);
    text += "\r\n  " + (state.name.empty() ? fill_in(tr("company {1}: {2}"), {number, what})
                                           : fill_in(tr("company {1} ({2}): {3}"),
                                                     {number, operation::shown(state.name), what}));
  }
  return text + "\r\n" + tr("Carry over?");
}

CarryRun run_carry_overs(Form& form, Shell& shell, const CarryRequest& request,
                         const std::function<void(const CarryResult&)>& done,
                         const run::Gate& gate) {
  CarryRun run;
  try {
    // A refusing or throwing gate returns before any archive is read, with only a report and no
    // companies.
    if (gate && !gate({form.PercorsoBase, form.PercorsoMdw})) {
      run.report =
          std::string(tr("Nothing was carried: another riapri is working on this installation.")) +
          "\n";
      return run;
    }
  } catch (const std::exception& e) {
    run.report = fill_in(tr("Nothing was carried: {1}"), {operation::error_text(e)}) + "\n";
    return run;
  }
  const std::vector<CarryState> states = carry_states(form);
  form.next_step = NextStep::None;
  // Asked only when confirmation is wanted and there is at least one company; any answer but Yes
  // stops the run before anything is written.
  if (request.confirm && !request.companies.empty() &&
      shell.message_box(carry_question(request, states, form.env().years.next()), Buttons::YesNo,
                        Icon::Question, "") != Answer::Yes) {
    run.confirmed = false;
    run.report = std::string(tr("Nothing was carried.")) + "\n";
    return run;
  }
  for (int company : request.companies) {
    CarryResult result;
    result.company = company;
    CarryState before;
    before.company = company;
    bool listed = false;
    // A company missing from `states` keeps a `before` holding only its number, and listed stays
    // false.
    for (const CarryState& s : states) {
      if (s.company != company) continue;
      before = s;
      listed = true;
    }
    // The check boxes are cleared for each company, so the ticks the adapters set show only the
    // steps of the company being worked.
    form.chkRipristinoMagazzino.value = 0;
    form.chkCreazioneMagazzino.value = 0;
    form.chkCreazioneMovimContabili.value = 0;
    form.lblAziendaLavorata.caption = std::to_string(company);
    form.lblAzienda.caption = before.name;
    form.changed();

    // Only a readable, listed archive that no run set up is skipped here. An unreadable or
    // unlisted one still goes through both steps, whose own NotSetUp or Failed outcomes are then
    // reported.
    if (listed && before.error.empty() && !before.set_up) {
      // No run set this archive up: nothing is tried, and it is told.
      const std::string why = not_runnable_reason(before);
      result.opening_stock = result.open_items = fill_in(tr("not run: {1}"), {why});
      result.ok = false;
      if (done) done(result);
      run.companies.push_back(std::move(result));
      continue;
    }
    // Both steps always run, stock first: a failed opening stock does not stop the open items; it
    // only makes the company not ok.
    const bool stock = carry_opening_stock(form, shell, before, result);
    const bool items = carry_items(form, shell, company, request.again, result);
    result.ok = stock && items;
    shell.set_pointer(Pointer::Default);
    if (done) done(result);
    run.companies.push_back(std::move(result));
  }
  // An empty request returns with no verification and no next-step box.
  if (request.companies.empty()) return run;
  verify_into(form, request.companies, run);
  if (request.confirm) {
    bool carried = false;
    for (const CarryResult& r : run.companies) carried = carried || r.ok;
    // The printed report is offered only when at least one company ended ok; the icon follows the
    // verification status.
    form.next_step = shell.offer_next_step(
        carry_heading(run, {}), run.status == 0 ? Icon::Information : Icon::Exclamation, "",
        carried ? std::vector<NextStep>{NextStep::Verification, NextStep::PrintedReport}
                : std::vector<NextStep>{NextStep::Verification});
  }
  return run;
}

std::string refresh_question(const std::vector<RefreshResult>& preview, int new_year) {
  std::string text = fill_in(tr("What refreshing the figures carried into {1} would do:"),
                             {std::to_string(new_year)});
  for (const RefreshResult& r : preview) {
    text += "\r\n  " + fill_in(tr("company {1}: {2}"), {std::to_string(r.company), r.summary});
  }
  return text + "\r\n" +
         tr("Carried rows the new year changed or used are never touched: they are listed as "
            "conflicts.") +
         "\r\n" + tr("Refresh the carried figures?");
}

// Every company is first refreshed as a preview that writes nothing. The previews' reports are
// shown with the question, and only a Yes runs the refreshes for real.
RefreshRun run_refreshes(Form& form, Shell& shell, const std::vector<int>& companies,
                         const std::function<void(const RefreshResult&)>& done,
                         const run::Gate& gate) {
  RefreshRun run;
  try {
    if (gate && !gate({form.PercorsoBase, form.PercorsoMdw})) {
      run.report = std::string(tr("Nothing was refreshed: another riapri is working on this "
                                  "installation.")) +
                   "\n";
      return run;
    }
  } catch (const std::exception& e) {
    run.report = fill_in(tr("Nothing was refreshed: {1}"), {operation::error_text(e)}) + "\n";
    return run;
  }
  const std::vector<CarryState> states = carry_states(form);
  const auto state_of = [&](int company) {
    CarryState state;
    state.company = company;
    // A company without a new-year archive gets this error, so not_runnable_reason refuses it and
    // refresh_company leaves it untouched.
    state.error = tr("no archive of the new year");
    for (const CarryState& s : states) {
      if (s.company == company) state = s;
    }
    return state;
  };
  std::string details;
  for (int company : companies) {
    run.preview.push_back(refresh_company(form, shell, state_of(company), true));
    details += run.preview.back().report;
  }
  // An empty list returns before any box, with no previews.
  if (companies.empty()) return run;
  shell.explain_next_box(details);
  if (shell.message_box(refresh_question(run.preview, form.env().years.next()), Buttons::YesNo,
                        Icon::Question, kProductTitle) != Answer::Yes) {
    run.report = std::string(tr("Nothing was refreshed.")) + "\n";
    return run;
  }
  run.confirmed = true;
  std::vector<int> refreshed;
  for (int company : companies) {
    const CarryState state = state_of(company);
    form.lblAziendaLavorata.caption = std::to_string(company);
    form.lblAzienda.caption = state.name;
    form.changed();
    RefreshResult result = refresh_company(form, shell, state, false);
    if (done) done(result);
    // Only companies that could be worked are verified; when none could, the run returns without
    // verification.
    if (not_runnable_reason(state).empty()) refreshed.push_back(company);
    run.companies.push_back(std::move(result));
  }
  if (refreshed.empty()) return run;
  verify_into(form, refreshed, run);
  return run;
}

}  // namespace riapri::window
