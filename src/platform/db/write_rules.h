#pragma once

#include <string_view>

#include "platform/db/connection.h"

namespace riapri::platform::db {

// True when the archive itself may refuse an update that stores a number in
// `column` of `table`: a trigger on the table, a CHECK, a foreign key or a
// generated column in its definition, a STRICT table, or a unique index over
// the column or over an expression. Otherwise such an update can fail only as
// any write can (a full disk, an I/O error). Unsure readings count as true.
bool update_can_be_refused(Connection& connection, std::string_view table, std::string_view column);

}  // namespace riapri::platform::db
