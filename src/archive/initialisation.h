#pragma once

#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::archive {

// Turns the company's new-year archive (Numero_Azienda is "Azienda_" + n)
// into an archive for the new year: empties the warehouse, VAT, commission
// and transport movements, the payment-schedule entries due before 31
// December of the closing year and the document tables of every active
// document type (except DISTINTA_BASE, LISTINO_AUTO_1, ORDINE_CLIENTE), and
// sets the first CONTATORI row's counters to 0. Everything runs on one
// connection in one transaction: it all commits, or nothing does. A missing
// table of a purge is passed over. Any other failure is reported in the
// procedure's own message (INIZIALIZZAZIONE_FILE) and returns false; on
// success ticks chkInizializzazione and returns true.
bool INIZIALIZZAZIONE_FILE(window::Form& form, window::Shell& shell,
                           const std::string& Numero_Azienda);

// The counters of the first CONTATORI row that the initialisation resets, in
// the order they are set.
const std::vector<std::string>& reset_counter_names();

}  // namespace riapri::archive
