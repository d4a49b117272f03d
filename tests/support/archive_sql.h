#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace riapri::test {

// Direct SQLite access to an archive file, for setting up and checking tests
// without going through the layer under test.
class ArchiveSql {
 public:
  // Opens `file`; `create` makes it when missing.
  explicit ArchiveSql(const std::filesystem::path& file, bool create = false);
  ~ArchiveSql();
  ArchiveSql(const ArchiveSql&) = delete;
  ArchiveSql& operator=(const ArchiveSql&) = delete;

  // Runs one or more statements; throws std::runtime_error on failure.
  void exec(const std::string& sql);
  // The first column of the first row as text ("" for Null or no row).
  std::string text(const std::string& sql);
  // The first column of the first row as an integer (0 for Null or no row).
  long long integer(const std::string& sql);
  long long count(const std::string& table) { return integer("select count(*) from " + table); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace riapri::test
