#pragma once

#include "operation/context.h"
#include "operation/observer.h"
#include "platform/db/connection.h"
#include "warehouse/stock_recompute.h"

namespace riapri::warehouse {

// The name under which the opening stock reports its failures.
inline constexpr const char* kOpeningStockProcedure = "CREAZIONE_MOVIMENTI_MAGAZZINO";

// The movement type (TipoMov) of an opening stock movement in MOV_MAG.
inline constexpr const char* kOpeningMovementType = "RIAPERTURA";

// The opening stock movements (TipoMov RIAPERTURA) in MOV_MAG of the archive
// open on `connection`: more than 0 once the opening stock was carried.
long long opening_movements(platform::db::Connection& connection);

// The deposits whose stock the opening movements carry, in DEP's form, and
// each one's stock column of ANAG_ART.
struct OpeningDeposit {
  const char* code;
  const char* stock_column;
};
inline constexpr OpeningDeposit kOpeningDeposits[] = {{"01", "Giacenza1"}, {"02", "Giacenza2"}};

// The stock columns of ANAG_ART, deposits 01 to 05, which the stock
// recomputation and the opening stock rewrite.
inline constexpr const char* kStockColumns[] = {"Giacenza1", "Giacenza2", "Giacenza3", "Giacenza4",
                                                "Giacenza5"};

enum class OpeningStockOutcome {
  Done,           // movements written and the new archive's stock rebuilt
  NoArticle,      // the closing year has no article: nothing written
  AlreadyOpened,  // the new archive already holds opening movements: refused
  NotSetUp,       // no run set the new archive up: refused, untouched
  Failed,         // a failure was reported; the new archive is as it was
};

struct OpeningStockResult {
  OpeningStockOutcome outcome = OpeningStockOutcome::Failed;
  long long movements = 0;  // opening movements written
  StockResult stock;        // the new archive's recomputation (Done only)
};

// What the opening stock reports besides progress and failures.
class OpeningStockObserver : public operation::Observer {
 public:
  // The new archive's stock was rebuilt, inside the movements' transaction
  // (before it is committed).
  virtual void stock_recomputed(const StockResult& /*result*/) {}
};

// Carries the stock of deposits 01 and 02 of every article of the closing-year
// archive of `company` ("Azienda_" + n) into opening movements (TipoMov
// "RIAPERTURA", dated 01/01 of the new year) of its new-year archive,
// numbered from Contatori.Progr_Mov_Mag, then rebuilds the new archive's
// stock (recompute_stock) inside the movements' transaction: the movements
// and the stock are kept together or not at all. Refuses, writing nothing, a
// new archive that no run set up, and reports as a failure a counter that
// holds no number. The closing year is opened read-only. Reports its progress lines, busy and
// ticks; traps every failure and reports it naming CREAZIONE_MOVIMENTI_MAGAZZINO.
OpeningStockResult open_stock(const operation::Context& context, int company,
                              OpeningStockObserver& observer);

// The current time of day without a date part: the time an opening movement
// (and its refresh) stamps.
platform::db::Variant time_of_day(const platform::os::Clock& clock);

}  // namespace riapri::warehouse
