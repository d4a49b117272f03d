#pragma once

#include <string>

#include "platform/db/connection.h"

namespace riapri::accounting {

// The name of company `company_folder` ("Azienda_N", its ID_Azienda) in the
// AZIENDE register of the archive open on `connection`: its
// Ragione_Sociale1, "" when it has no row there or the name is Null.
std::string company_name(platform::db::Connection& connection, const std::string& company_folder);

}  // namespace riapri::accounting
