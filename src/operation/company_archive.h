#pragma once

#include <string>

#include "operation/context.h"

namespace riapri::operation {

// The connection string of the archive of `company` ("Azienda_" + n) for the
// fiscal year `year`, in the context's installation.
std::string company_archive(const Context& context, int company, int year);

}  // namespace riapri::operation
