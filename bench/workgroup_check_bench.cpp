// Cost of the workgroup check: one Argon2id hash, the first check of a hash
// (a full verification) and a remembered check (the file is still read).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/workgroup.h"

namespace {

namespace db = riapri::platform::db;

std::filesystem::path scratch_file() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "riapri-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  return std::filesystem::path(tmpl) / "System.mdw";
}

void BM_WorkgroupHash(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(db::hash_workgroup_password("bench-password"));
}
BENCHMARK(BM_WorkgroupHash)->Unit(benchmark::kMillisecond);

void BM_WorkgroupFirstCheck(benchmark::State& state) {
  const auto file = scratch_file();
  for (auto _ : state) {
    state.PauseTiming();
    db::write_workgroup(file, "Operatore", "bench-password");  // a fresh salt: not remembered
    state.ResumeTiming();
    db::check_workgroup(file, "Operatore", "bench-password");
  }
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_WorkgroupFirstCheck)->Unit(benchmark::kMillisecond);

void BM_WorkgroupRememberedCheck(benchmark::State& state) {
  const auto file = scratch_file();
  db::write_workgroup(file, "Operatore", "bench-password");
  db::check_workgroup(file, "Operatore", "bench-password");
  for (auto _ : state) db::check_workgroup(file, "Operatore", "bench-password");
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_WorkgroupRememberedCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
