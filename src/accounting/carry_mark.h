#pragma once

#include "operation/new_year_mark.h"

namespace riapri::accounting {

// riapri's own table in a new-year archive (operation/new_year_mark.h), one
// row per carry-over done into it and one for the run that set it up.
inline constexpr const char* kCarryMarkTable = operation::kMarkTable;

// The operazione of the open items carry-over.
inline constexpr const char* kCarryOpenItems = "MOVIMENTI_CONTABILI";

}  // namespace riapri::accounting
