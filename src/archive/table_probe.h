#pragma once

#include <string_view>

#include "platform/db/connection.h"

namespace riapri::archive {

// True iff the archive reached through `Connessione` holds a user table whose
// name, trimmed and upper-cased, equals `NomeTabella` trimmed and upper-cased.
// False when the connection is not open and whenever the catalogue cannot be
// read (no user table at all included). Never throws.
bool gEsistenza_Tabella(platform::db::Connection& Connessione, std::string_view NomeTabella);

}  // namespace riapri::archive
