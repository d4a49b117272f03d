#pragma once

#include <optional>
#include <string>

#include "accounting/movement_writer.h"
#include "operation/context.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace riapri::accounting {

// The name under which the open items carry-over reports its failures.
inline constexpr const char* kOpenItemsProcedure = "CREAZIONI_MOVIMENTI_CONTABILI";

// What makes a row of MOV_CONT an open item, as SQL: its Stato_Partita is
// Null. The carry-over copies every open item of the closing year.
inline constexpr const char* kOpenItemCondition = "Stato_Partita is null";

// The columns a carried item keeps of its closing-year item: its account,
// document, date and amount, which tell one carried item from another.
inline constexpr const char* kCarriedItemColumns[] = {"TipoCliFor",     "CodCliFor",
                                                      "Tipo_Documento", "Numero_Documento",
                                                      "Data_Mov_Cont",  "Totale_Mov_Cont"};

// The values the carry-over passes to the movement writer for the open item
// at the current row of `rs`, a cursor over the 17 columns it reads.
MovementValues open_item_values(platform::db::Recordset& rs);

// What an earlier open items carry-over into a new-year archive recorded.
struct OpenItemsMark {
  std::string when;  // dd/mm/yyyy hh:mm:ss
  long long items = 0;
  double total = 0;
};

// The open items carried into `new_year` (the year of the archive open on
// `connection`): the latest mark's time, the items and total of all its
// marks; none when nothing was carried into it.
std::optional<OpenItemsMark> carried_open_items(platform::db::Connection& connection, int new_year);

enum class OpenItemsOutcome {
  Done,      // the walk ended; `not_carried` items were refused or failed
  Refused,   // an earlier carry-over is marked in the new archive: untouched
  NotSetUp,  // no run set the new archive up: untouched
  Failed,    // a failure was reported; the new archive is as it was
};

struct OpenItemsResult {
  OpenItemsOutcome outcome = OpenItemsOutcome::Failed;
  long long carried = 0;      // items written
  long long not_carried = 0;  // items the writer refused or failed on
  double carried_total = 0;   // sum of the carried items' totals
  OpenItemsMark earlier;      // Refused: what the earlier carry-over recorded
};

// Carries every open item (Stato_Partita Null) of MOV_CONT of the
// closing-year archive of `company` ("Azienda_" + n) into MOV_CONT of its
// new-year archive through the movement writer, numbered from
// CONTATORI.Progr_mov_cont. The whole carry-over is one transaction on the
// new-year archive, which also records it in the archive's mark table; a
// refused or failed item leaves nothing of itself (the writer reports it),
// a failure outside the writer (reported naming
// CREAZIONI_MOVIMENTI_CONTABILI) leaves the new-year archive as it was.
// Unless `again`, an archive that already holds a mark of its own year is
// refused and left untouched; so is an archive no run set up, and one whose
// counter holds no number (reported as a failure naming the counter). The
// closing year is opened read-only.
OpenItemsResult carry_open_items(const operation::Context& context, int company, bool again,
                                 MovementObserver& observer);

}  // namespace riapri::accounting
