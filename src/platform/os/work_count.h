#pragma once

#include <cstdint>

namespace riapri::platform::os {

// The work a process does, counted rather than timed: exact on any machine,
// so that a test can hold each operation to a budget. Only builds made with
// RIAPRI_TEST_HOOKS count, and only when RIAPRI_TEST_COUNTS names a file:
// at exit the counts are written there, one "name value" line each. In any
// other build every call here does nothing.
enum class Work {
  Prepared,     // SQL statements the layers compiled (the few texts run by
                // sqlite3_exec, pragmas and transaction control, count as run)
  Run,          // SQL statements run (each run from its start, whatever its rows)
  RowsRead,     // rows that statements returned
  RowsWritten,  // rows inserted, updated or deleted
  FileSyncs,    // fsync and syncfs calls, the engine's and the file layer's
  kCount
};

// True when this process counts its work.
bool work_counting();

// Adds `n` to one count (nothing unless work_counting()).
void count_work(Work what, std::int64_t n = 1);

}  // namespace riapri::platform::os
