#include "platform/db/write_rules.h"

#include <sqlite3.h>

#include <initializer_list>
#include <regex>
#include <string>

#include "platform/db/engine.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

// The first column of the first row of `sql` with `params` bound to ?1, ?2
// and on, as text; "" when there is no row or the value is Null.
std::string first_text(sqlite3* db, const char* sql,
                       std::initializer_list<std::string_view> params) {
  sqlite3_stmt* stmt = prepare(db, sql, false);
  struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
  } finalize{stmt};
  int index = 0;
  for (std::string_view p : params) {
    sqlite3_bind_text(stmt, ++index, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
  }
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW) throw_engine_error(db, rc);
  const unsigned char* text = sqlite3_column_text(stmt, 0);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

bool update_can_be_refused(Connection& connection, std::string_view table,
                           std::string_view column) {
  sqlite3* db = connection.handle();
  if (!db) throw Error(err::kUnspecified, "the connection is not open");

  // Triggers of the archive, and any a connection added for itself.
  const std::string triggers =
      first_text(db,
                 "select count(*) from (select type, tbl_name from sqlite_schema union all "
                 "select type, tbl_name from sqlite_temp_schema) "
                 "where type = 'trigger' and lower(tbl_name) = lower(?1)",
                 {table});
  if (triggers != "0") return true;

  const std::string definition = first_text(
      db, "select sql from sqlite_schema where type = 'table' and lower(name) = lower(?1)",
      {table});
  if (definition.empty()) return true;
  static const std::regex rules(R"(\b(check|references|generated|strict)\b|\bas\s*\()",
                                std::regex::icase | std::regex::ECMAScript);
  if (std::regex_search(definition, rules)) return true;

  // Unique indexes over the column, or over an expression (no column name).
  const std::string unique =
      first_text(db,
                 "select count(*) from pragma_index_list(?1) as l, pragma_index_info(l.name) as i "
                 "where l.\"unique\" and (i.name is null or lower(i.name) = lower(?2))",
                 {table, column});
  return unique != "0";
}

}  // namespace riapri::platform::db
