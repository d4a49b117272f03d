#pragma once

#include "platform/db/variant.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::warehouse {

// Carries the stock of deposits 01 and 02 of every article of the company's
// closing-year archive into opening movements (TipoMov "RIAPERTURA") of its
// new-year archive, numbered from Contatori.Progr_Mov_Mag, then rebuilds the
// new archive's stock fields (RIPRISTINA_MAGAZZINO) inside the movements'
// transaction: the movements and the stock are kept together or not at all.
// `Numero_Azienda` is the company folder
// name ("Azienda_" + n). A new archive that already holds an opening
// movement is refused and the program ends (status 2). Traps every failure
// and reports it in a message naming CREAZIONE_MOVIMENTI_MAGAZZINO.
// Returns true iff no failure was reported (also when the article table is
// empty; chkCreazioneMagazzino tells whether the work was done).
bool CREAZIONE_MOVIMENTI_MAGAZZINO(window::Form& form, window::Shell& shell,
                                   const platform::db::Variant& Numero_Azienda);

}  // namespace riapri::warehouse
