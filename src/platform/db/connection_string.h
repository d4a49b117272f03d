#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace riapri::platform::db {

// The parts of a Jet OLE DB connection string that the layer uses. Keys are
// matched without regard to case; unknown keys are ignored.
struct ConnectionString {
  std::string provider;
  std::string data_source;      // "Data Source"
  std::string user_id;          // "User ID"
  std::string password;         // "Password"
  std::string system_database;  // "Jet OLEDB:System database"

  // Parses "Key=Value;Key=Value;...". Throws platform::Error with a
  // description that never repeats the text (it may hold a password).
  static ConnectionString parse(std::string_view text);
};

}  // namespace riapri::platform::db
