#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/path_map.h"

namespace riapri::platform::fs {

// One entry of the product's lock file (`dati.ldb` beside `dati.mdb`): the
// machine and the user that have the archive open.
struct ProductLockEntry {
  std::string machine;
  std::string user;
};

// Who holds an archive, found without opening it as a database and without
// writing anything.
struct ArchiveUse {
  // A process holds one of SQLite's locks on the file: a reader, a writer in
  // a transaction, or a live journal's owner. `lock_pid` names it.
  bool locked = false;
  pid_t lock_pid = 0;
  // A process has the archive open in WAL mode (it holds the -shm).
  bool wal_open = false;
  pid_t wal_pid = 0;
  // The product's lock file beside the archive (host path, as spelt on
  // disk), empty when there is none; and the entries listed in it.
  std::filesystem::path product_lock;
  std::vector<ProductLockEntry> product_users;

  bool in_use() const { return locked || wal_open || !product_lock.empty(); }
};

// Looks at the host archive `archive`: SQLite's lock bytes on the file, the
// -shm of a WAL-mode archive, and the product's lock file (the archive's
// name with ".ldb" for its extension, matched without regard to case). A
// journal or WAL that no process holds is left over from a crash: it does
// not make the archive in use. A missing archive is not in use.
// Probing takes no lock and writes nothing; it must not be called while this
// process itself has the archive open (closing the probe's descriptor would
// drop that connection's locks).
ArchiveUse probe_archive_use(const std::filesystem::path& archive);

// An archive found in use under a folder, with what holds it.
struct HeldArchive {
  std::filesystem::path archive;
  ArchiveUse use;
};

// Every archive (a file whose extension is ".mdb" in any case) under the
// host folder `folder`, at any depth, that another program holds. Entries
// that vanish during the walk are passed over.
std::vector<HeldArchive> archives_in_use(const std::filesystem::path& folder);

// What `use` says, in a few words for a message ("locked by process 123").
std::string describe_archive_use(const ArchiveUse& use);

// Throws platform::Error 70 (Permission denied), naming the archive as
// `windows_path`, when the archive it names is in use: what the product's
// platform answers when a file another program holds is to be replaced.
void require_archive_free(const PathMap& paths, std::string_view windows_path);

// Throws platform::Error 75 (Path/File access error) when the archive
// `windows_path`, about to be opened for writing, is a link or the same
// file as the archive `source_windows_path` (a second name of it), so that
// nothing is written through it into the archive it was copied from.
void require_own_archive(const PathMap& paths, std::string_view windows_path,
                         std::string_view source_windows_path);

}  // namespace riapri::platform::fs
