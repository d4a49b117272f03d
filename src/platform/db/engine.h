#pragma once

// The layer's own helpers over the SQLite C API: error numbers, value
// conversion by declared column type, the statement cache. Not for callers
// outside src/platform/db.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/settled_copy.h"
#include "platform/db/variant.h"
#include "platform/fs/folder_handle.h"

namespace riapri::platform::db {

namespace err_db {
inline constexpr long kUnknownColumn = -2147217904;  // 0x80040E10
inline constexpr long kItemNotFound = 3265;
inline constexpr long kLocked = 3218;
inline constexpr long kNoTransaction = 3034;
inline constexpr long kNotUpdatable = 3251;
inline constexpr long kObjectOpen = 3705;
inline constexpr long kObjectClosed = 3704;
inline constexpr long kNoConnection = 3709;
inline constexpr long kBadArguments = 3001;
inline constexpr long kRowGone = -2147217864;  // 0x80040E38
inline constexpr long kUnrecognisedFormat = 3343;
}  // namespace err_db

// How a column's declared type makes values read and written.
enum class ColumnKind { Plain, Number, Text, Date, DateTime, Time, Boolean };

ColumnKind kind_of_declared_type(const char* decl);

// The engine's own file layer, but for names of the form held_name gives:
// those name a file in a folder this process holds open, and resolving
// them into the folder's path, as the engine would, would walk that path
// again, through whatever link was swapped in on the way since.
sqlite3_vfs* held_folder_vfs();

// The name under which the engine reaches `name` in the folder held open
// as `folder`, with held_folder_vfs.
std::string held_name(int folder, const std::string& name);

// Throws the platform::Error for SQLite result `rc` on `db`.
[[noreturn]] void throw_engine_error(sqlite3* db, int rc);

// A value in the form SQLite stores it.
struct Stored {
  enum class Type { Null, Integer, Real, Text } type = Type::Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;
};

// Converts `v` for a column of `kind`. Throws Error(kTypeMismatch) when the
// value cannot be stored there (a text that is not a date in a date column).
Stored to_stored(const Variant& v, ColumnKind kind);

// How a bound text reaches the statement: copied, or referred to where it
// is (the caller keeps `s` unchanged until the statement is reset).
enum class Binding { Copy, InPlace };

// Binds `s` to marker `index` (1-based).
void bind_stored(sqlite3_stmt* stmt, int index, const Stored& s, Binding how = Binding::Copy);

// Binds `params` to the markers of `stmt` in order; throws when the counts
// differ.
void bind_params(sqlite3_stmt* stmt, const std::vector<Variant>& params);

// Reads column `col` of the current row as a value of a column of `kind`.
Variant read_column(sqlite3_stmt* stmt, int col, ColumnKind kind);

// Reads a stored value as a value of a column of `kind`.
Variant from_stored(const Stored& s, ColumnKind kind);

// Prepares `sql` (already SQLite SQL) or throws; a statement with more text
// after it is refused.
sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, bool persistent);

// Resets a statement on scope exit.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* s) : s_(s) {}
  ~StatementReset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* s_;
};

// Hashes a text key so that a map can be searched with a string_view
// without building a std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

struct Connection::Impl {
  // Prepared statements reused per SQL text (executed statements and the
  // recordsets' write-backs), reset after each use.
  TextMap<sqlite3_stmt*> cache;
  // The same statements by the Jet text they were translated from, so that
  // a repeated execute() neither translates nor rebuilds any text. Entries
  // point into `cache` and go with it.
  TextMap<sqlite3_stmt*> by_jet;
  // Jet texts of opened recordsets and their translation.
  TextMap<std::string> translations;
  // Changes whenever `cache` is emptied: a statement kept outside the cache
  // is valid only while the generation it was taken in lasts.
  std::uint64_t generation = 0;
  int depth = 0;  // nesting of begin_trans
  // Mode::Snapshot: the private copies read in place of archives with a
  // journal or WAL beside them, removed when the connection closes.
  std::vector<std::unique_ptr<SettledCopy>> settled;
  int busy_timeout_ms = kDefaultBusyTimeoutMs;
  // Mode::ReadWrite: the folder of the archive, held open while it is open;
  // the engine reaches the archive and its journal through it.
  fs::Fd folder;

  sqlite3_stmt* cached(sqlite3* db, const std::string& sql);
  // The statement for Jet text `jet_sql`, translated at its first use.
  sqlite3_stmt* cached_jet(sqlite3* db, std::string_view jet_sql);
  // translate_jet_sql(jet_sql), computed once per text.
  const std::string& translated(std::string_view jet_sql);
  void clear();
};

}  // namespace riapri::platform::db
