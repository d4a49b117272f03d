#pragma once

#include "operation/carry_mark_table.h"
#include "operation/new_year_mark.h"

namespace riapri::accounting {

// riapri's own table in a new-year archive (operation/new_year_mark.h), one
// row for the run that set it up and one per carry-over done into it: operazione (which
// carry-over), anno (the year of the archive it was written in), quando (date and time), quanti
// (items carried), totale (their total). A row counts only in the archive of its own year: a
// new-year archive starts as a copy of the closing year, whose rows name that year. A refresh of
// the carried figures adds a row of its own operazione: quanti and totale hold what it changed
// (items and total after less before), so that the rows of one operazione add up to what is carried
// now, and dettaglio says what it did.
inline constexpr const char* kCarryMarkTable = operation::kMarkTable;

// The operazione of the open items carry-over.
inline constexpr const char* kCarryOpenItems = "MOVIMENTI_CONTABILI";

// The table of the carried movements (see kCarriedOpenItem).
inline constexpr const char* kCarriedRowsTable = operation::kCarriedRowsTable;

// One row of kCarriedRowsTable per movement the open items carry-over (or a
// refresh) wrote: numero (its progr_mov_cont in the new year), origine (the progr_mov_cont
// of its closing-year item), impronta and impronta_origine (the values of
// both as they were then), so that a refresh tells what changed on either
// side.
inline constexpr const char* kCarriedOpenItem = "MOVIMENTI_CONTABILI_RIGA";

// The operazione of a refresh of the opening stock (the opening stock's own
// carry-over is told by its movements, TipoMov RIAPERTURA).
inline constexpr const char* kCarryOpeningStock = "MOVIMENTI_MAGAZZINO";

}  // namespace riapri::accounting
