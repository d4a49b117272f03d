#pragma once

#include <string>
#include <vector>

#include "accounting/movement_writer.h"
#include "operation/context.h"
#include "platform/db/connection.h"
#include "platform/db/variant.h"

namespace riapri::accounting {

// The name under which the refresh of the carried open items reports its
// failures.
inline constexpr const char* kOpenItemsRefreshProcedure = "AGGIORNA_MOVIMENTI_CONTABILI";

// What the open items carry-over records, inside its transaction on the
// new-year archive, of each movement it writes: which closing-year item (its
// progr_mov_cont) the movement comes from, and what both looked like then,
// so that a refresh tells what changed on either side. The walk notes each
// movement as it is written; record() writes one row of the mark table per
// movement at the end, in one statement.
class CarriedRecord {
 public:
  // Prepares the notes (a temporary table of `new_year`).
  explicit CarriedRecord(platform::db::Connection& new_year);
  CarriedRecord(const CarriedRecord&) = delete;
  CarriedRecord& operator=(const CarriedRecord&) = delete;

  // The movement numbered `number` was written from the closing-year item
  // whose progr_mov_cont is `origin` and whose row id is `row`.
  void note(const platform::db::Variant& number, const platform::db::Variant& origin,
            const platform::db::Variant& row);

  // Records the movements numbered after `counter_before` up to
  // `counter_after`, each with the item noted for it (none when none was),
  // the closing-year archive being the one attached to the new-year archive
  // as `closing_schema`. A Null counter numbers nothing, and nothing is
  // recorded. `when` is the carry-over's time as the mark holds it.
  void record(const std::string& closing_schema, int year, const std::string& when,
              const platform::db::Variant& counter_before,
              const platform::db::Variant& counter_after);

 private:
  platform::db::Connection& new_year_;
};

// One carried movement of the new year, or one closing-year item to carry.
struct CarriedItem {
  long long number = 0;  // the new year's progr_mov_cont; 0 for an item not carried yet
  long long origin = 0;  // the closing year's progr_mov_cont of its item
  std::string account;   // TipoCliFor CodCliFor
  std::string document;  // Tipo_Documento Numero_Documento
  std::string date;      // dd/mm/yyyy
  double total = 0;
};

// A carried movement the new year has changed or used: never touched.
struct ItemConflict {
  CarriedItem carried;  // as the new year holds it
  std::string why;      // what the new year did with it
  std::string closing;  // what the closing year says of its item now
};

// What the refresh does, or would do.
struct OpenItemsRefresh {
  std::vector<CarriedItem> removed;  // no longer open in the closing year, or carried twice
  std::vector<CarriedItem> changed;  // written anew: the item as the closing year has it now
  std::vector<CarriedItem> added;    // open in the closing year, not carried yet
  std::vector<ItemConflict> conflicts;
  long long unchanged = 0;
  long long items_before = 0, items_after = 0;
  double total_before = 0, total_after = 0;

  bool changes() const { return !removed.empty() || !changed.empty() || !added.empty(); }
};

enum class RefreshOutcome {
  Done,        // refreshed (or, in a dry run, planned)
  NotCarried,  // nothing was carried into the new year: nothing to refresh
  Refused,     // the carried movements cannot be told apart (`reason`): untouched
  Failed,      // a failure was reported; the new archive is as it was
};

struct OpenItemsRefreshResult {
  RefreshOutcome outcome = RefreshOutcome::Failed;
  OpenItemsRefresh refresh;
  long long not_written = 0;  // additions the writer refused or failed on
  std::string reason;         // Refused: why
};

// Brings the open items carried into the new-year archive of `company` back
// in line with the closing year as it is now, in one transaction on the new
// archive (the closing year is opened read-only): a carried movement whose
// item is no longer open, or that doubles another, is removed; one whose
// item changed is removed and written anew; an item open and not carried is
// written; all numbered from CONTATORI.Progr_mov_cont through the movement
// writer. A carried movement the new year changed (its values, its state),
// removed, or that a movement entered in the new year names by its
// ID_PARTITA, is left as it is and listed as a conflict. The refresh is
// recorded in the mark table. With `dry_run` nothing is written.
OpenItemsRefreshResult refresh_open_items(const operation::Context& context, int company,
                                          bool dry_run, MovementObserver& observer);

}  // namespace riapri::accounting
