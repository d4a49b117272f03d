#include "platform/db/archive_snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/db/engine.h"
#include "platform/db/work_count.h"
#include "platform/fs/folder_handle.h"
#include "platform/os/error.h"
#include "platform/os/work_count.h"

namespace riapri::platform::db {
namespace {

// True when the open file `fd` starts with the header of an SQLite 3 file.
bool is_sqlite_file(int fd) {
  char header[16];
  return pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
         std::memcmp(header, "SQLite format 3", sizeof header) == 0;
}

// Removes the -wal and -shm files (those of `made`) that our read-only
// connection made beside the file `name` of the held `folder`, as SQLite's last connection does,
// but only while the file is locked against every other connection (each connection to a WAL-mode
// file holds a shared lock on it) and the log is empty.
void remove_made_files(int folder, const std::string& name, bool wal_made, bool shm_made) {
  const std::string wal = name + "-wal";
  struct stat st;
  if (fstatat(folder, wal.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      (st.st_size != 0 || !S_ISREG(st.st_mode))) {
    return;
  }
  // Opened for writing only because a write lock asks for it.
  const int fd = openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // SQLite's shared-lock bytes; an open file description lock conflicts
  // with every process's locks, ours included, and goes with the close.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x40000000 + 2;
  lock.l_len = 510;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    if (wal_made) unlinkat(folder, wal.c_str(), 0);
    if (shm_made) unlinkat(folder, (name + "-shm").c_str(), 0);
  }
  close(fd);
}

// A read transaction held on one file for the life of the object.
class HeldArchive final : public fs::FileSnapshot {
 public:
  HeldArchive(sqlite3* db, fs::Fd folder, std::string name, bool wal_made, bool shm_made)
      : db_(db),
        folder_(std::move(folder)),
        name_(std::move(name)),
        wal_made_(wal_made),
        shm_made_(shm_made) {}
  ~HeldArchive() override {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    closing(db_);
    sqlite3_close_v2(db_);
    if (wal_made_ || shm_made_) remove_made_files(folder_.get(), name_, wal_made_, shm_made_);
  }
  HeldArchive(const HeldArchive&) = delete;
  HeldArchive& operator=(const HeldArchive&) = delete;

 private:
  sqlite3* db_;
  fs::Fd folder_;  // the folder of the archive, as the copy found it
  std::string name_;
  bool wal_made_;
  bool shm_made_;
};

// Runs `sql` to its end; returns SQLite's result code and, when asked, the
// first column of its first row as text.
int run(sqlite3* db, const char* sql, std::string* first = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  os::count_work(os::Work::Prepared);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (first && first->empty()) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      if (text) *first = reinterpret_cast<const char*>(text);
    }
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

std::unique_ptr<fs::FileSnapshot> ArchiveSnapshots::take(const std::filesystem::path& source,
                                                         int fd) {
  if (!is_sqlite_file(fd)) return nullptr;
  // The folder the copied file `fd` lies in, held open and checked to hold
  // it: the engine opens the archive, and makes and removes its -wal and
  // -shm, there, whatever link is put on the way to it meanwhile.
  const std::string name = source.filename().string();
  fs::Fd folder(open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat copied {
  }, there{};
  if (!folder.valid() || fstat(fd, &copied) != 0 ||
      fstatat(folder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      copied.st_dev != there.st_dev || copied.st_ino != there.st_ino) {
    return nullptr;  // moved meanwhile: its bytes as they are
  }
  const auto exists = [&folder](const std::string& entry) {
    struct stat st;
    return fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  const bool had_wal = exists(name + "-wal");
  const bool had_shm = exists(name + "-shm");
  sqlite3* db = nullptr;
  before_open();
  if (sqlite3_open_v2(held_name(folder.get(), name).c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      held_folder_vfs()->zName) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  opened(db);
  auto held = std::make_unique<HeldArchive>(db, std::move(folder), name, !had_wal, !had_shm);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busy_timeout_ms_);
  // Reading the schema inside a transaction takes the shared lock, or the
  // read snapshot, and keeps it until the transaction ends.
  int rc = run(db, "BEGIN");
  if (rc == SQLITE_OK) rc = run(db, "SELECT count(*) FROM sqlite_master");
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
    throw Error(err::kPermissionDenied,
                "Permission denied: the archive '" + source.string() +
                    "' is being written by another program and cannot be copied whole");
  }
  // A file SQLite cannot read as it is (a hot journal a read-only
  // connection may not roll back, damage): its bytes as they are.
  if (rc != SQLITE_OK) return nullptr;
  std::string mode;
  if (run(db, "PRAGMA journal_mode", &mode) != SQLITE_OK) return nullptr;

  if (mode == "wal") {
    held->copy_along = {name + "-wal"};
    held->leave_out = {name + "-shm", name + "-journal"};
  } else {
    held->leave_out = {name + "-journal", name + "-wal", name + "-shm"};
  }
  return held;
}

}  // namespace riapri::platform::db
