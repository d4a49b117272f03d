#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace riapri::platform::db {

// The URI that opens `file` immutable (no lock taken, no file made beside
// it): every byte outside the unreserved set percent-encoded, so that no
// name can add a parameter.
std::string immutable_uri(const std::filesystem::path& file);

// A database file opened read-only through SQLite itself, for the probes
// that look into an archive before the run decides what to do with it: no
// workgroup check, no pragma, not a byte written. Statements are SQLite SQL
// (translate Jet text first). Failures throw platform::Error.
class ReadOnlyDatabase {
 public:
  // `immutable`: the file is read as it lies, with no lock taken and no
  // -wal or -shm made beside it; only for a file no process holds and no
  // journal stands beside (a dry run that must leave no trace).
  explicit ReadOnlyDatabase(const std::filesystem::path& file, bool immutable = false);
  ~ReadOnlyDatabase();
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  // Attaches `file`, read-only (and immutable) as well, under the schema name `schema`.
  void attach(const std::filesystem::path& file, std::string_view schema);

  // True when table `table` exists in `schema` ("main" or an attached one).
  bool has_table(std::string_view schema, std::string_view table);

  // True when `sql` yields at least one row.
  bool any_row(const std::string& sql);

  // The first row of `sql`, each column as text (NULL as nullopt); empty
  // when there is no row.
  std::vector<std::optional<std::string>> first_row(const std::string& sql);

  // The first column of every row of `sql` as text (NULL as nullopt).
  std::vector<std::optional<std::string>> column(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
  bool immutable_ = false;
};

}  // namespace riapri::platform::db
