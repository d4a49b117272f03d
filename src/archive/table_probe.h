#pragma once

#include <string_view>

#include "platform/db/connection.h"

namespace riapri::archive {

// True iff the archive reached through `connection` holds a user table whose
// name, trimmed and upper-cased, equals `table` trimmed and upper-cased.
// False when the connection is not open and whenever the catalogue cannot be
// read (no user table at all included). Never throws.
bool table_exists(platform::db::Connection& connection, std::string_view table);

}  // namespace riapri::archive
