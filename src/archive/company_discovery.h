#pragma once

#include "window/form.h"
#include "window/shell.h"

namespace riapri::archive {

// Fills slot n of ElencoAziende with the closing-year archive path of company
// n + "*ATTIVA" for every n in 1..10 whose archive is an ordinary file, adds
// each one found to ContaAziende and shows the count on lblNumAzienda.
// Reports a failure in its own message (procedure CONTROLLO_AZIENDE) and
// returns false then; true when it reported nothing.
bool CONTROLLO_AZIENDE(window::Form& form, window::Shell& shell);

// The state word of an active slot.
inline constexpr const char* kAttiva = "ATTIVA";

// Splits a slot at every "*".
std::vector<std::string> split_slot(const std::string& slot);

// True iff `slot` is not empty and its element 1 is exactly "ATTIVA".
bool slot_is_active(const std::string& slot);

}  // namespace riapri::archive
