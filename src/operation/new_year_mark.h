#pragma once

#include <string>

#include "platform/db/connection.h"
#include "platform/os/clock.h"

namespace riapri::operation {

// riapri's own table in a new-year archive, one row per piece of work riapri
// did in it: operazione (what), anno (the year of the archive it was written
// in), quando (date and time), quanti (items carried), totale (their total).
// A row counts only in the archive of its own year: a new-year archive
// starts as a copy of the closing year, whose rows name that year.
inline constexpr const char* kMarkTable = "RIAPRI_RIPORTI";

// The operazione of the row the run writes when it has set up a new-year
// archive (purged and reset, in the same transaction).
inline constexpr const char* kMarkSetUp = "RIAPERTURA";

// Records, on `connection` and inside the caller's transaction, that the
// archive open on it was set up as the archive of `year` on the day of
// `now`. Creates the mark table when the archive has none.
void mark_set_up(platform::db::Connection& connection, int year,
                 const platform::os::LocalDateTime& now);

// True iff the archive open on `connection` holds the mark of a run that set
// it up as the archive of `year`.
bool set_up_by_a_run(platform::db::Connection& connection, int year);

// What a carry-over checks, once, before it writes into a new-year archive.
enum class CarryTarget {
  Ready,     // set up by a run, its counter a number
  NotSetUp,  // not set up by a run: a copy of the closing year, or older
};

// Checks the new-year archive open on `connection` (of year `year`) before a
// carry-over writes into it: NotSetUp when no run set it up. Throws
// platform::Error naming `counter` when the first CONTATORI row's `counter`
// holds no value (94) or no number (13): movements numbered from it would
// have no number. Nothing is written.
CarryTarget check_carry_target(platform::db::Connection& connection, int year,
                               const std::string& counter);

// Why a carry-over refuses a new-year archive that no run set up, with what
// to do; not_set_up_text names the company too.
std::string not_set_up_reason();
std::string not_set_up_text(int company);

}  // namespace riapri::operation
