#pragma once

#include <string>
#include <vector>

#include "operation/context.h"
#include "warehouse/opening_stock.h"
#include "warehouse/stock_recompute.h"

namespace riapri::warehouse {

// The name under which the refresh of the opening stock reports its failures.
inline constexpr const char* kOpeningStockRefreshProcedure = "AGGIORNA_MOVIMENTI_MAGAZZINO";

// The mark table's operazione of a refresh of the opening stock.
inline constexpr const char* kOpeningStockRefreshMark = "MOVIMENTI_MAGAZZINO";

// One opening movement: an article's stock in one deposit.
struct OpeningLine {
  long long number = 0;  // Progr_Mov_Mag; 0 for one not written yet
  std::string article;   // CodArt
  std::string deposit;   // "01" or "02"
  double quantity = 0;   // as the new year holds it (removed, conflicts) or as it will be
  double before = 0;     // changed: the quantity it had
};

// An opening movement the new year changed: never touched.
struct OpeningConflict {
  OpeningLine line;
  std::string why;
  double closing = 0;  // the closing year's stock of that article and deposit now
};

// What the refresh does, or would do.
struct OpeningStockRefresh {
  std::vector<OpeningLine> removed, changed, added;
  std::vector<OpeningConflict> conflicts;
  long long unchanged = 0;
  long long movements_before = 0, movements_after = 0;
  double quantity_before = 0, quantity_after = 0;

  bool changes() const { return !removed.empty() || !changed.empty() || !added.empty(); }
};

enum class OpeningRefreshOutcome {
  Done,        // refreshed (or, in a dry run, planned)
  NotCarried,  // the new archive holds no opening movement
  Failed,      // a failure was reported; the new archive is as it was
};

struct OpeningStockRefreshResult {
  OpeningRefreshOutcome outcome = OpeningRefreshOutcome::Failed;
  OpeningStockRefresh refresh;
  StockResult stock;  // the recomputation (Done, not a dry run, with changes)
};

// Brings the opening movements (TipoMov RIAPERTURA) of the new-year archive
// of `company` back in line with the stock of deposits 01 and 02 of the
// closing year as it is now, in one transaction on the new archive (the
// closing year is opened read-only): an opening movement whose article and
// deposit have no stock now, or that doubles another, is removed; one whose
// quantity, VAT code or costs differ is updated in place; an article and
// deposit with stock and no opening movement gets one, numbered from
// Contatori.Progr_Mov_Mag. Then the new archive's stock is rebuilt from all
// its movements, so that those entered in the new year keep their effect.
// An opening movement that no longer reads as the carry-over wrote it
// (date, description, party, document, load) was changed in the new year:
// it is left as it is and listed as a conflict. The refresh is recorded in
// the mark table. With `dry_run` nothing is written.
OpeningStockRefreshResult refresh_opening_stock(const operation::Context& context, int company,
                                                bool dry_run, OpeningStockObserver& observer);

}  // namespace riapri::warehouse
