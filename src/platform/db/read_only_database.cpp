/*
 * Opens an SQLite archive read-only, either by plain path or as an immutable URI, and runs small
 * queries that return columns as optional texts. Each query goes through Statement, which prepares
 * and counts one statement, turns any engine error on a step into a thrown error, and finalizes
 * the statement when it leaves scope. Nothing is cached: every call prepares its SQL again. A file
 * attached later is opened in the same mode as the main file, chosen once by the constructor's
 * `immutable` flag.
 */
#include "platform/db/read_only_database.h"

#include <sqlite3.h>

#include "platform/db/engine.h"
#include "platform/db/jet_sql.h"
#include "platform/db/work_count.h"
#include "platform/os/error.h"
#include "platform/os/work_count.h"

namespace riapri::platform::db {

namespace {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    const int rc =
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) throw_engine_error(db, rc);
    os::count_work(os::Work::Prepared);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }

  // Steps once: true with a row, false at the end.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // throw_engine_error never returns, so no value is needed after it.
    throw_engine_error(db_, rc);
  }

  std::optional<std::string> text(int col) const {
    // A SQL Null becomes nullopt, which keeps it apart from an empty text; values of other types
    // come back in the engine's text form.
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
    const auto* p = sqlite3_column_text(stmt_, col);
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::string immutable_uri(const std::filesystem::path& file) {
  // Every byte apart from unreserved characters and '/' is percent-encoded so that the path cannot
  // be read as URI syntax: "/a b" becomes "file:/a%20b".
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char ch : file.string()) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  // immutable=1 tells SQLite that the file cannot change, so it takes no locks and does not look
  // for a journal.
  return uri + "?immutable=1";
}

ReadOnlyDatabase::ReadOnlyDatabase(const std::filesystem::path& file, bool immutable)
    : immutable_(immutable) {
  before_open();
  const int rc =
      immutable
          ? sqlite3_open_v2(immutable_uri(file).c_str(), &db_,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr)
          : sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed before
    // throwing.
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(err::kPathFileAccess, "cannot read the archive '" + file.string() + "'");
  }
  opened(db_);
}

ReadOnlyDatabase::~ReadOnlyDatabase() {
  closing(db_);
  sqlite3_close(db_);
}

void ReadOnlyDatabase::attach(const std::filesystem::path& file, std::string_view schema) {
  Statement attach(db_, "ATTACH DATABASE ? AS " + quote_identifier(schema));
  // The attached file uses the same form as the main file, so an immutable connection attaches it
  // immutable as well.
  const std::string name = immutable_ ? immutable_uri(file) : file.string();
  sqlite3_bind_text(attach.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  attach.step();
  // ATTACH does not open the file yet: read its schema now, so that a file
  // that is not a database fails here.
  Statement check(db_, "SELECT count(*) FROM " + quote_identifier(schema) + ".sqlite_master");
  check.step();
}

bool ReadOnlyDatabase::has_table(std::string_view schema, std::string_view table) {
  Statement s(db_, "SELECT 1 FROM " + quote_identifier(schema) +
                       ".sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
  sqlite3_bind_text(s.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  return s.step();
}

bool ReadOnlyDatabase::any_row(const std::string& sql) {
  Statement s(db_, sql);
  return s.step();
}

std::vector<std::optional<std::string>> ReadOnlyDatabase::first_row(const std::string& sql) {
  Statement s(db_, sql);
  std::vector<std::optional<std::string>> row;
  // When the query returns no row, the result is an empty vector; otherwise it has one entry per
  // result column.
  if (!s.step()) return row;
  for (int c = 0, n = sqlite3_column_count(s.get()); c < n; ++c) row.push_back(s.text(c));
  return row;
}

std::vector<std::optional<std::string>> ReadOnlyDatabase::column(const std::string& sql) {
  Statement s(db_, sql);
  std::vector<std::optional<std::string>> values;
  while (s.step()) values.push_back(s.text(0));
  return values;
}

}  // namespace riapri::platform::db
