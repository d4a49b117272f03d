#pragma once

#include "platform/db/variant.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::accounting {

// Carries every open item (Stato_Partita Null) of MOV_CONT of the company's
// closing-year archive into MOV_CONT of its new-year archive through the
// movement writer, numbered from CONTATORI.Progr_mov_cont. `Numero_Azienda`
// is the company folder name ("Azienda_" + n). The whole carry-over is one
// transaction on the new-year archive; a refused
// or failed item leaves nothing of itself, and a failure outside the writer
// (reported naming CREAZIONI_MOVIMENTI_CONTABILI) leaves the new-year archive
// as it was. Returns true iff no refusal or failure was reported.
bool CREAZIONE_MOVIMENTI_CONTABILI(window::Form& form, window::Shell& shell,
                                   const platform::db::Variant& Numero_Azienda);

}  // namespace riapri::accounting
