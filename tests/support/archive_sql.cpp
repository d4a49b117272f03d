/*
 * Wraps one SQLite connection that is opened by the constructor and closed by the destructor, so
 * copying is deleted. exec runs statements whose results are not wanted. text and integer prepare
 * one statement, step once, read column 0 and finalize. Failures throw std::runtime_error carrying
 * the SQLite message and the SQL.
 */
#include "support/archive_sql.h"

#include <sqlite3.h>

#include <stdexcept>

namespace riapri::test {

// Without `create` a missing file makes the open fail. SQLite can hand back a handle even on
// failure, so its message is read and the handle closed before throwing. A null handle is reported
// as out of memory.
ArchiveSql::ArchiveSql(const std::filesystem::path& file, bool create) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file.string() + ": " + msg);
  }
}

ArchiveSql::~ArchiveSql() { sqlite3_close(db_); }

void ArchiveSql::exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    // sqlite3_exec may leave msg null, so the text falls back to "".
    std::string text = msg ? msg : "";
    sqlite3_free(msg);
    throw std::runtime_error(text + " in: " + sql);
  }
}

std::string ArchiveSql::text(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  }
  std::string out;
  // Only the first row is stepped. No row or a NULL column leaves "", and later rows are ignored.
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return out;
}

long long ArchiveSql::integer(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  }
  long long out = 0;
  // A NULL first column reads as 0 through sqlite3_column_int64, the same as no row.
  if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace riapri::test
