#pragma once

#include <string>

#include "operation/new_year_mark.h"
#include "platform/db/connection.h"
#include "platform/os/clock.h"

namespace riapri::operation {

// The mark table (kMarkTable, operation/new_year_mark.h) holds, besides the
// columns of a carry-over's row (operazione, anno, quando, quanti, totale),
// the one of a refresh (dettaglio: what the refresh changed, totals before
// and after).

// riapri's table beside it, one row per movement a carry-over wrote
// (operazione, anno, quando, numero, origine, impronta, impronta_origine).
inline constexpr const char* kCarriedRowsTable = "RIAPRI_RIPORTI_RIGHE";

// Creates the mark table and the carried rows' table in the archive open on
// `archive`, or adds the columns an earlier mark table lacks. Inside the
// caller's transaction.
void prepare_mark_table(platform::db::Connection& archive);

// `now` as the mark table's quando holds it: "yyyy-mm-dd hh:mm:ss".
std::string mark_time(const platform::os::LocalDateTime& now);

}  // namespace riapri::operation
