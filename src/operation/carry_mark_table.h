#pragma once

#include <string>

#include "platform/db/connection.h"
#include "platform/os/clock.h"

namespace riapri::operation {

// riapri's own table in a new-year archive where the carry-overs record
// themselves (accounting/carry_mark.h tells its rows). Besides the columns
// of a carry-over's row (operazione, anno, quando, quanti, totale) it holds
// those of a refresh (dettaglio: what the refresh changed, totals before and
// after) and of a carried movement's row (numero, origine, impronta,
// impronta_origine).
inline constexpr const char* kMarkTable = "RIAPRI_RIPORTI";

// Creates the mark table in the archive open on `archive`, or adds the
// columns an earlier table lacks. Inside the caller's transaction.
void prepare_mark_table(platform::db::Connection& archive);

// `now` as the mark table's quando holds it: "yyyy-mm-dd hh:mm:ss".
std::string mark_time(const platform::os::LocalDateTime& now);

}  // namespace riapri::operation
