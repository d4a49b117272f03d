#pragma once

#include "operation/context.h"
#include "operation/observer.h"
#include "platform/db/connection.h"

namespace riapri::warehouse {

// The name under which the recomputation reports its failures.
inline constexpr const char* kStockProcedure = "RIPRISTINA_MAGAZZINO";

enum class StockOutcome {
  Done,       // every article's stock was rebuilt
  NoArticle,  // the article table is empty: nothing was rebuilt
  Failed,     // a failure was reported; nothing was changed
};

struct StockResult {
  StockOutcome outcome = StockOutcome::Failed;
  long long articles_written = 0;  // article rows whose stock was written
};

// Rebuilds Giacenza1..giacenza5 of every article of ANAG_ART in the archive
// open on `archive` from the sums of its MOV_MAG movements in deposits "01"
// to "05" (codes compared trimmed and without regard to case; the sums go to
// the first row of each code). Reports busy, then one progress line
// "Ripristino in corso articolo: CODE - DESCRIPTION" per row written, and
// ticks. All or nothing, as one transaction (a savepoint inside the one open
// on `archive`): a failure leaves every stock field as it was and is thrown
// to the caller. Never returns Failed.
StockResult recompute_stock(platform::db::Connection& archive, operation::Observer& observer);

// The recomputation of the archive of `company` ("Azienda_" + n) for the
// fiscal year `year`, as a step of its own: opens the archive, rebuilds its
// stock and traps any failure, reported naming RIPRISTINA_MAGAZZINO.
StockResult recompute_company_stock(const operation::Context& context, int company, int year,
                                    operation::Observer& observer);

}  // namespace riapri::warehouse
