#pragma once

#include "platform/db/connection.h"
#include "platform/db/variant.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::warehouse {

// Fills form.QtaDepositi[1..5] with the sums of MOV_MAG.Qta of the article
// form.CodArtCorrente (upper-cased and trimmed) in the deposits "01" to
// "05"; a deposit without movements gets 0. Leaves form.RsMovimenti open on
// the last sum. Traps nothing: any failure is thrown to the caller.
void LEGGO_MOVIMENTI(window::Form& form, window::Shell& shell, platform::db::Connection& Db);

// Rebuilds Giacenza1..giacenza5 of every article of ANAG_ART in `Db` from the
// sums of its warehouse movements, then ticks chkRipristinoMagazzino and
// enables cmd. Runs as one transaction of its own (a savepoint when `Db`
// already has one open): a failure leaves every stock field as it was and is
// thrown to the caller. An empty article table shows "Nessun Movimento
// trovato!" and closes the main window. `Numero_Azienda` is not used.
void RIPRISTINA_MAGAZZINO(window::Form& form, window::Shell& shell, platform::db::Connection& Db,
                          const platform::db::Variant& Numero_Azienda);

}  // namespace riapri::warehouse
