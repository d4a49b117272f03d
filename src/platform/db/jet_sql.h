#pragma once

#include <string>
#include <string_view>

namespace riapri::platform::db {

// Translates a Jet SQL statement into SQLite SQL, token by token (never
// inside string literals): "delete * from" -> "delete from",
// "#mm/dd/yyyy#" -> 'yyyy-mm-dd', "select top n ..." -> "... limit n",
// true/false -> -1/0. Everything else passes unchanged. A construct it
// cannot translate throws platform::Error(err::kSyntaxError).
std::string translate_jet_sql(std::string_view jet_sql);

// Quotes an identifier for SQLite ("name" with '"' doubled).
std::string quote_identifier(std::string_view name);

// True iff `name` is a plain identifier: letters, digits and '_', not empty.
bool is_plain_identifier(std::string_view name);

// True iff `name` (UTF-8) is a name Jet takes as a plain identifier: not
// empty, made of the letters of Windows-1252 (accented ones included),
// digits and '_'.
bool is_jet_identifier(std::string_view name);

}  // namespace riapri::platform::db
