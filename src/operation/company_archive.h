#pragma once

#include <string>

#include "operation/context.h"
#include "platform/db/connection.h"

namespace riapri::operation {

// The connection string of the archive of `company` ("Azienda_" + n) for the
// fiscal year `year`, in the context's installation.
std::string company_archive(const Context& context, int company, int year);

// Opens the two archives of `company` that a carry-over works on: its
// closing-year archive on `closing`, read-only (never written), and its
// new-year archive on `next`. Throws platform::Error as Connection::open.
void open_year_archives(const Context& context, int company, platform::db::Connection& closing,
                        platform::db::Connection& next);

}  // namespace riapri::operation
