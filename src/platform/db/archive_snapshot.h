#pragma once

#include <filesystem>
#include <memory>

#include "platform/db/connection.h"
#include "platform/fs/file_snapshot.h"

namespace riapri::platform::db {

// Consistent copies of the SQLite files a tree copy meets (archives, the
// system database, workgroup files), even while another program commits
// into them. Each file is held under a read transaction of a connection of
// its own, opened read-only so that not a byte of it changes:
// - rollback-journal mode: the shared lock keeps every writer from changing
//   the file until its bytes are copied; the journal of a transaction in
//   progress is left out;
// - WAL mode: the read snapshot keeps checkpoints from moving the file past
//   it and the log from restarting, while the file and then its -wal are
//   copied; the copy's first open replays the log up to its last whole
//   commit. The -shm index is left out (it is rebuilt).
// A file that is not SQLite, or whose state only a rollback can settle (a
// journal left by a crash), is copied as it is, with its journal. The -wal
// and -shm files that a read-only connection makes beside a WAL-mode file
// that had none are removed again once no one else holds it.
class ArchiveSnapshots final : public fs::FileSnapshots {
 public:
  // A file that a writer keeps locked longer than `busy_timeout_ms` cannot
  // be copied consistently: the copy then fails with error 70.
  explicit ArchiveSnapshots(int busy_timeout_ms = kDefaultBusyTimeoutMs)
      : busy_timeout_ms_(busy_timeout_ms) {}

  std::unique_ptr<fs::FileSnapshot> take(const std::filesystem::path& source, int fd) override;

 private:
  int busy_timeout_ms_;
};

}  // namespace riapri::platform::db
