/*
 * Counts the engine's work when the build has test hooks and the process counts its work. A file
 * layer wraps the default file system so that each sync is counted before it is passed on. A trace
 * callback counts statements run and rows read, and the handle's total changes are counted as rows
 * written when it closes. before_open must run before a handle is opened, because it registers the
 * layer as the default that opens the handle's files. Without test hooks the three calls do
 * nothing.
 */
#include "platform/db/work_count.h"

#include <sqlite3.h>

#include "platform/os/work_count.h"

namespace riapri::platform::db {

#ifdef RIAPRI_TEST_HOOKS

namespace {

using os::Work;

// A file layer over the engine's default one that counts the syncs and
// passes everything on.
sqlite3_vfs* real_vfs = nullptr;
// A copy of the real file system with only the name, the per-file size and xOpen changed.
sqlite3_vfs counting_vfs;

// The engine allocates szOsFile bytes per file; `base` comes first so the block can be used as a
// sqlite3_file, and the real file's storage follows this struct.
struct CountingFile {
  sqlite3_file base;
  sqlite3_file* real;  // right after this struct, in the same block
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<CountingFile*>(f)->real; }

int c_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int c_read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), p, n, at);
}
int c_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xWrite(real_of(f), p, n, at);
}
int c_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
// Counted before the call, so a failed sync is still counted.
int c_sync(sqlite3_file* f, int flags) {
  os::count_work(Work::FileSyncs);
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int c_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int c_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int c_unlock(sqlite3_file* f, int level) {
  return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int c_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int c_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int c_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int c_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int c_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int c_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void c_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int c_shm_unmap(sqlite3_file* f, int remove) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}
int c_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return real_of(f)->pMethods->xFetch(real_of(f), at, n, out);
}
int c_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  return real_of(f)->pMethods->xUnfetch(real_of(f), at, p);
}

// One table per version of the real methods, so that the engine sees the
// same abilities as without the layer.
sqlite3_io_methods methods_of_version(int version) {
  // Zero-initialised, so methods above `version` stay null and the engine sees the same abilities
  // as the real file offers.
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = c_close;
  m.xRead = c_read;
  m.xWrite = c_write;
  m.xTruncate = c_truncate;
  m.xSync = c_sync;
  m.xFileSize = c_file_size;
  m.xLock = c_lock;
  m.xUnlock = c_unlock;
  m.xCheckReservedLock = c_check_reserved;
  m.xFileControl = c_file_control;
  m.xSectorSize = c_sector_size;
  m.xDeviceCharacteristics = c_device;
  if (version >= 2) {
    m.xShmMap = c_shm_map;
    m.xShmLock = c_shm_lock;
    m.xShmBarrier = c_shm_barrier;
    m.xShmUnmap = c_shm_unmap;
  }
  if (version >= 3) {
    m.xFetch = c_fetch;
    m.xUnfetch = c_unfetch;
  }
  return m;
}
// Indexed by version minus one.
const sqlite3_io_methods kMethods[] = {methods_of_version(1), methods_of_version(2),
                                       methods_of_version(3)};

int c_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* cf = reinterpret_cast<CountingFile*>(f);
  cf->real = reinterpret_cast<sqlite3_file*>(cf + 1);
  // Left null until the real open supplies methods, so the engine does not use a wrapper whose
  // real file has no methods.
  cf->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, cf->real, flags, out_flags);
  if (cf->real->pMethods) {
    const int v = cf->real->pMethods->iVersion;
    // Clamps the real version into 1..3: version 3 uses kMethods[2], version 0 uses kMethods[0],
    // and version 4 uses kMethods[2].
    cf->base.pMethods = &kMethods[(v < 1 ? 1 : v > 3 ? 3 : v) - 1];
  }
  return rc;
}

// Other trace events are ignored; the engine expects 0 back.
int count_trace(unsigned type, void*, void*, void*) {
  if (type == SQLITE_TRACE_STMT) os::count_work(Work::Run);
  if (type == SQLITE_TRACE_ROW) os::count_work(Work::RowsRead);
  return 0;
}

bool install_vfs() {
  real_vfs = sqlite3_vfs_find(nullptr);
  if (!real_vfs) return false;
  counting_vfs = *real_vfs;
  counting_vfs.zName = "riapri-counting";
  // Room for the wrapper and the real file in one block, matching the `cf + 1` layout in c_open.
  counting_vfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + real_vfs->szOsFile;
  counting_vfs.xOpen = c_open;
  // The second argument makes this the default file system for handles opened afterwards.
  return sqlite3_vfs_register(&counting_vfs, 1) == SQLITE_OK;
}

}  // namespace

void before_open() {
  if (!os::work_counting()) return;
  // Installed once per process; a failed install is not retried.
  static const bool installed = install_vfs();
  (void)installed;
}

void opened(sqlite3* db) {
  if (!os::work_counting() || !db) return;
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, count_trace, nullptr);
}

void closing(sqlite3* db) {
  if (!os::work_counting() || !db) return;
  // Total changes over the handle's life, counted once here.
  os::count_work(Work::RowsWritten, sqlite3_total_changes64(db));
}

#else

void before_open() {}
void opened(sqlite3*) {}
void closing(sqlite3*) {}

#endif

}  // namespace riapri::platform::db
