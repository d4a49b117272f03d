#pragma once

#include <optional>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/variant.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::accounting {

// What an earlier open items carry-over into a new-year archive recorded.
struct OpenItemsMark {
  std::string when;  // dd/mm/yyyy hh:mm:ss
  long long items = 0;
  double total = 0;
};

// The latest mark of the open items carried into `new_year` (the year of the
// archive open on `connection`); none when nothing was carried into it.
std::optional<OpenItemsMark> carried_open_items(platform::db::Connection& connection, int new_year);

// Carries every open item (Stato_Partita Null) of MOV_CONT of the company's
// closing-year archive into MOV_CONT of its new-year archive through the
// movement writer, numbered from CONTATORI.Progr_mov_cont. `Numero_Azienda`
// is the company folder name ("Azienda_" + n). The whole carry-over is one
// transaction on the new-year archive; a refused
// or failed item leaves nothing of itself, and a failure outside the writer
// (reported naming CREAZIONI_MOVIMENTI_CONTABILI) leaves the new-year archive
// as it was. The same transaction records the carry-over in the new-year
// archive's mark table. Unless `again`, an archive that already holds a mark
// of its own year is refused with a warning naming when and how many items
// were carried, and left untouched; `*refused` then receives that mark.
// Returns true iff no refusal or failure was reported.
bool CREAZIONE_MOVIMENTI_CONTABILI(window::Form& form, window::Shell& shell,
                                   const platform::db::Variant& Numero_Azienda, bool again = false,
                                   std::optional<OpenItemsMark>* refused = nullptr);

}  // namespace riapri::accounting
