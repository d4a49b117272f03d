#pragma once

namespace riapri::accounting {

// riapri's own table in a new-year archive, one row per carry-over done into
// it: operazione (which carry-over), anno (the year of the archive it was
// written in), quando (date and time), quanti (items carried), totale (their
// total). A row counts only in the archive of its own year: a new-year
// archive starts as a copy of the closing year, whose rows name that year.
inline constexpr const char* kCarryMarkTable = "RIAPRI_RIPORTI";

// The operazione of the open items carry-over.
inline constexpr const char* kCarryOpenItems = "MOVIMENTI_CONTABILI";

}  // namespace riapri::accounting
