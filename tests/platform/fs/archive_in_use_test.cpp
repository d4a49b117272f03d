#include "platform/fs/archive_in_use.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

// A child process that holds a write lock on [start, start + length) of
// `file`, as a SQLite connection holds its lock bytes, until it is ended.
class LockingChild {
 public:
  LockingChild(const std::filesystem::path& file, off_t start, off_t length) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = start;
      lock.l_len = length;
      const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1 || ok != 'y') throw std::runtime_error("child lock");
    close(ready[0]);
  }
  ~LockingChild() { end(); }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// What makes an archive in use: another process's lock on SQLite's lock
// bytes or on the -shm, the product's lock file in any case. What a crash
// left with no one holding it does not.
TEST(ArchiveInUse, LocksAndTheProductsLockFileButNotLeftovers) {
  HostTree tree;
  const auto archive = tree.write("2024/dati.mdb", "archive");
  EXPECT_FALSE(probe_archive_use(tree.root() / "2024/missing.mdb").in_use());

  tree.write("2024/dati.mdb-journal", "journal left by a crash");
  tree.write("2024/dati.mdb-wal", "wal left by a crash");
  tree.write("2024/dati.mdb-shm", std::string(200, '\0'));
  EXPECT_FALSE(probe_archive_use(archive).in_use());

  {
    LockingChild reserved(archive, 0x40000001, 1);
    const ArchiveUse use = probe_archive_use(archive);
    EXPECT_TRUE(use.in_use());
    EXPECT_TRUE(use.locked);
    EXPECT_EQ(use.lock_pid, reserved.pid());
    EXPECT_EQ(describe_archive_use(use), "locked by process " + std::to_string(reserved.pid()));
  }
  {
    LockingChild wal_reader(tree.root() / "2024/dati.mdb-shm", 128, 1);
    const ArchiveUse use = probe_archive_use(archive);
    EXPECT_TRUE(use.wal_open && !use.locked);
    EXPECT_EQ(use.wal_pid, wal_reader.pid());
  }
  {
    // A lock on a page the database uses is not one of SQLite's lock bytes.
    LockingChild other(archive, 0, 100);
    EXPECT_FALSE(probe_archive_use(archive).in_use());
  }
  EXPECT_FALSE(probe_archive_use(archive).in_use());

  std::string ldb(64 * 2, '\0');
  ldb.replace(0, 8, "PC-CASSA");
  ldb.replace(32, 5, "Mario");
  ldb.replace(64, 6, "UFFICI");
  ldb.replace(96, 5, "Admin");
  tree.write("2024/DATI.LDB", ldb);
  const ArchiveUse use = probe_archive_use(archive);
  ASSERT_TRUE(use.in_use());
  EXPECT_EQ(use.product_lock.filename(), "DATI.LDB");
  ASSERT_EQ(use.product_users.size(), 2u);
  EXPECT_EQ(describe_archive_use(use),
            "opened in the product by Mario on PC-CASSA, Admin on UFFICI");
}

// The refusal names the archive as the product names it, error 70.
TEST(ArchiveInUse, RequireFreeFailsWithPermissionDenied) {
  HostTree tree;
  tree.write("c/Dati/2024/dati.mdb", "archive");
  PathMap paths;
  paths.map("C:", tree.root() / "c");
  EXPECT_NO_THROW(require_archive_free(paths, "C:\\dati\\2024\\dati.mdb"));
  tree.write("c/Dati/2024/dati.ldb", "");
  try {
    require_archive_free(paths, "C:\\dati\\2024\\dati.mdb");
    ADD_FAILURE() << "an archive in use passed";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPermissionDenied);
    EXPECT_EQ(e.description(),
              "Permission denied: 'C:\\dati\\2024\\dati.mdb' is in use (opened in the product)");
  }
}

}  // namespace
}  // namespace riapri::platform::fs
