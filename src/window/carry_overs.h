#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/open_items.h"
#include "run/rollover.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// How far the carry-overs of one company of the new year went, read from its
// new-year archive (opened read-only; nothing is written).
struct CarryState {
  int company = 0;
  std::string name;  // Ragione_Sociale1 in its new-year archive, "" when unknown
  // The opening stock movements (TipoMov RIAPERTURA) the archive holds;
  // more than 0 means the opening stock was carried.
  long long opening_movements = 0;
  // The latest open items carry-over recorded in the archive's mark table.
  std::optional<accounting::OpenItemsMark> open_items;
  bool has_closing_year = false;  // the carry-overs read the closing year
  // A run set the archive up (its mark, operation/new_year_mark.h): the
  // carry-overs write only into such an archive.
  bool set_up = false;
  std::string error;  // why the archive could not be read, "" when it was

  bool opening_stock_done() const { return opening_movements > 0; }
};

// Every company 1..10 that has a new-year archive under the form's settled
// installation (PercorsoBase, PercorsoMdw), in order, with its state.
std::vector<CarryState> carry_states(const Form& form);

// How a company's state reads in the window's list.
std::string opening_stock_text(const CarryState& state);
std::string open_items_text(const CarryState& state);
// "" when the company's carry-overs can run, else why not.
std::string not_runnable_reason(const CarryState& state);

// What the carry-overs did for one company, as the window lists it.

struct CarryResult {
  int company = 0;
  std::string opening_stock;  // what became of the opening stock
  std::string open_items;     // what became of the open items
  bool ok = false;            // both are carried now
};

// The carry-overs of the companies the user ticked, in order.
struct CarryRequest {
  std::vector<int> companies;
  // Open items already carried into a company are carried once more only
  // when this is set: the user said so explicitly.
  bool again = false;
  // The window's Riporta: asks once (carry_question) before anything is
  // carried, and ends with a box offering Verifica and Stampa / PDF.
  bool confirm = false;
};

struct CarryRun {
  bool confirmed = true;  // false: the question was answered No, nothing ran
  std::vector<CarryResult> companies;
  // The verification of the companies after the carry-overs: the report's
  // text and its status (0 holds, 1 a check fails, 2 not checked).
  std::string report;
  int status = 2;
};

// The heading of the carry-overs once `run` has ended, from each company's
// own result: every check holds only when every company's carry-overs were
// done and the verification holds; otherwise each company not done is named
// with what became of its opening stock and its open items. Each company of
// `listed` (the list as read again afterwards) that could not be carried
// and was not part of `run` is named with its reason too.
std::string carry_heading(const CarryRun& run, const std::vector<CarryState>& listed);

// The question Riporta asks once: every company of `request` with what
// will be carried into it (read from `states`), and what is not carried
// again. A company whose open items are carried a second time says so.
std::string carry_question(const CarryRequest& request, const std::vector<CarryState>& states,
                           int new_year);

// Runs, for each company of `request`, the opening stock then the open items
// carry-over on the form's installation, shown as the window shows them
// (progress lines, step boxes, boxes, the company's number and name on the
// status panel): an opening stock already carried is not run again (told in
// its result, never ending the program); open items already carried are
// refused by the operation's own guard unless `request.again`. Then checks
// those companies against their closing year. `done` hears each company's
// result as soon as it is known. `gate` is passed the installation first:
// false (someone else works on it) runs nothing. With `request.confirm`,
// carry_question is asked first (No runs nothing), and the end is a box
// with carry_heading offering Verifica and Stampa / PDF, the step chosen
// left in form.next_step. Nothing throws but Shell's ProgramEnd.
CarryRun run_carry_overs(Form& form, Shell& shell, const CarryRequest& request,
                         const std::function<void(const CarryResult&)>& done = {},
                         const run::Gate& gate = {});

// What a refresh of the carried figures did (or, as a preview, would do) for
// one company: its opening stock, then its open items, each refreshed only
// when it was carried.
struct RefreshResult {
  int company = 0;
  std::string summary;  // the counts and totals, "; " between the two kinds
  std::string report;   // what `--refresh` prints for each kind, in full
  // As the command line's: 0 done (or in line), 1 done with conflicts or
  // items not written, 2 nothing done.
  int status = 2;
  long long conflicts = 0;
};

struct RefreshRun {
  std::vector<RefreshResult> preview;    // what the question showed
  bool confirmed = false;                // answered Yes: the refreshes ran
  std::vector<RefreshResult> companies;  // what they did
  // The verification of the companies refreshed, as CarryRun has it.
  std::string report;
  int status = 2;
};

// The question asked before the refreshes: what they would do to each
// company, with its counts and totals.
std::string refresh_question(const std::vector<RefreshResult>& preview, int new_year);

// "Aggiorna i riporti" for the ticked `companies` on the form's installation:
// passes the installation to `gate` (false runs nothing); previews each
// company's refresh (nothing written), then asks refresh_question with the
// full reports as its detail; answered Yes, refreshes each company and
// checks them against their closing year. `done` hears each company's
// result as soon as it is known. Nothing throws but Shell's ProgramEnd.
RefreshRun run_refreshes(Form& form, Shell& shell, const std::vector<int>& companies,
                         const std::function<void(const RefreshResult&)>& done = {},
                         const run::Gate& gate = {});

}  // namespace riapri::window
