// Costs of the data layer that the carry-over operations depend on: adding a
// row through a recordset opened on a large table, and repeated Find calls.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/path_map.h"

namespace {

using namespace riapri::platform;

// One archive per table size, made once and kept for the whole run.
class Archive {
 public:
  explicit Archive(long rows) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "riapri-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    sqlite3* db = nullptr;
    sqlite3_open((dir_ / "dati.mdb").c_str(), &db);
    const std::string sql =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "CREATE TABLE MOV(Progr INTEGER, CodArt TEXT COLLATE NOCASE, Qta REAL, DataMov DATE);"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
        std::to_string(rows) +
        ") INSERT INTO MOV SELECT i, 'ART' || i, i % 7, '2023-12-31' FROM c WHERE " +
        std::to_string(rows) + " > 0;";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    paths_.map("C:", dir_);
  }
  ~Archive() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const fs::PathMap& paths() const { return paths_; }

 private:
  std::filesystem::path dir_;
  fs::PathMap paths_;
};

Archive& archive(long rows) {
  static Archive empty(0), small(100000), large(1000000);
  return rows == 0 ? empty : rows == 100000 ? small : large;
}

// Opens the movement table by name and adds one row, as the opening-stock
// operation does per article. The table's size should not matter.
void BM_AddRowThroughTableRecordset(benchmark::State& state) {
  Archive& a = archive(state.range(0));
  db::Connection conn(a.paths());
  conn.open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\dati.mdb");
  conn.begin_trans();
  long n = 0;
  for (auto _ : state) {
    db::Recordset rs;
    rs.open("MOV", conn, db::CursorType::Keyset, db::LockType::Optimistic, db::CommandKind::Table);
    rs.add_new();
    rs.set_field("Progr", static_cast<long long>(++n));
    rs.set_field("CodArt", "NEW");
    rs.set_field("DataMov", "01/01/2024");
    rs.update();
  }
  conn.rollback_trans();
}
BENCHMARK(BM_AddRowThroughTableRecordset)->Arg(0)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
