#include "platform/fs/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

// One holder at a time: a second taker is told who holds it and since when,
// and takes it once the first lets go.
TEST(InstallationLock, OneHolderAtATime) {
  HostTree tree;
  const auto file = tree.root() / "riapri.lock";
  EXPECT_FALSE(installation_lock_holder(file));

  const std::time_t before = std::time(nullptr);
  InstallationLock first;
  LockHolder holder;
  ASSERT_TRUE(first.try_acquire(file, holder));
  const auto seen = installation_lock_holder(file);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->pid, getpid());
  EXPECT_GE(seen->since, before);
  EXPECT_LE(seen->since, std::time(nullptr));

  InstallationLock second;
  EXPECT_FALSE(second.try_acquire(file, holder));
  EXPECT_EQ(holder.pid, getpid());
  EXPECT_FALSE(second.held());

  first.release();
  EXPECT_FALSE(installation_lock_holder(file));
  EXPECT_TRUE(second.try_acquire(file, holder));
}

// The lock of a process that died, whatever its file still says, is taken
// over.
TEST(InstallationLock, ADeadHoldersLockIsTakenOver) {
  HostTree tree;
  const auto file = tree.root() / "riapri.lock";
  const pid_t child = fork();
  if (child == 0) {
    InstallationLock lock;
    LockHolder holder;
    _exit(lock.try_acquire(file, holder) ? 0 : 1);  // dies holding it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(installation_lock_holder(file));
  InstallationLock lock;
  LockHolder holder;
  EXPECT_TRUE(lock.try_acquire(file, holder));
}

TEST(InstallationLock, AFolderThatIsNotThereIsAnError) {
  HostTree tree;
  InstallationLock lock;
  LockHolder holder;
  EXPECT_THROW(lock.try_acquire(tree.root() / "missing" / "riapri.lock", holder), Error);
}

// The lock file is closed to others; one left open to them is replaced, so
// that a process holding the old one does not stop us; our own lock is told
// by this process's locks, not by what the file records.
TEST(InstallationLock, OnlyTheGroupCanHoldIt) {
  HostTree tree;
  const auto file = tree.root() / "riapri.lock";
  {
    InstallationLock lock;
    LockHolder holder;
    ASSERT_TRUE(lock.try_acquire(file, holder));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
  }

  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  const int stranger = open(file.c_str(), O_RDONLY);
  ASSERT_GE(stranger, 0);
  ASSERT_EQ(flock(stranger, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(installation_lock_holder(file));  // a run would not be stopped by it
  InstallationLock lock;
  LockHolder holder;
  EXPECT_TRUE(lock.try_acquire(file, holder));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  close(stranger);

  // A record this process cannot have written (a clock before 1970, no
  // pid): the lock is still known as ours.
  const int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "1 -86400\n", 9), 9);
  close(fd);
  const auto seen = installation_lock_holder(file);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->ours);
  EXPECT_EQ(seen->pid, 1);
  EXPECT_TRUE(seen->since_known);
  EXPECT_EQ(seen->since, -86400);
  lock.release();
  EXPECT_FALSE(installation_lock_holder(file));
}

// A lock file left open to others by a riapri that holds it (an older
// version, whose record names it) is not taken from under it.
TEST(InstallationLock, AnOlderRiaprisOpenLockFileStillHoldsWhileItWorks) {
  HostTree tree;
  const auto file = tree.root() / "riapri.lock";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0644);
    fchmod(fd, 0644);
    flock(fd, LOCK_EX);
    const std::string record = std::to_string(getpid()) + " 1700000000\n";
    if (write(fd, record.data(), record.size()) < 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    char c;
    _exit(read(done[0], &c, 1) >= 0 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  InstallationLock lock;
  LockHolder holder;
  EXPECT_FALSE(lock.try_acquire(file, holder));
  EXPECT_EQ(holder.pid, child);
  const auto seen = installation_lock_holder(file);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->pid, child);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // Once it has ended, the file is replaced by one closed to others.
  EXPECT_TRUE(lock.try_acquire(file, holder));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A lock file that is a second name of another file (an archive) is
// replaced, never written: the archive keeps every byte. One owned by an
// account outside the folder's group, which could always open it, is
// replaced too, so that account holding it stops nothing.
TEST(InstallationLock, ALockFileNotOnlyTheGroupsIsReplaced) {
  HostTree tree;
  const auto file = tree.root() / "riapri.lock";
  const auto archive = tree.root() / "dati.mdb";
  const std::string bytes = "SQLite format 3 and rows";
  {
    const int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ASSERT_EQ(link(archive.c_str(), file.c_str()), 0);
  const auto content = [&archive] {
    std::string text(256, '\0');
    const int fd = open(archive.c_str(), O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : read(fd, text.data(), text.size());
    if (fd >= 0) close(fd);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
  };
  {
    InstallationLock lock;
    LockHolder holder;
    ASSERT_TRUE(lock.try_acquire(file, holder));
    EXPECT_EQ(content(), bytes);
  }
  EXPECT_EQ(content(), bytes);
  struct stat st {};
  ASSERT_EQ(stat(archive.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);

  if (geteuid() != 0) GTEST_SKIP() << "giving the lock file to another account needs root";
  struct stat folder {};
  ASSERT_EQ(stat(tree.root().c_str(), &folder), 0);
  ASSERT_NE(folder.st_gid, 65534u);
  ASSERT_EQ(unlink(file.c_str()), 0);
  const int made = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(made, 0);
  ASSERT_EQ(fchown(made, 65534, folder.st_gid), 0);  // nobody's, with the folder's group
  ASSERT_EQ(fchmod(made, 0600), 0);
  ASSERT_EQ(flock(made, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(installation_lock_holder(file));
  InstallationLock lock;
  LockHolder holder;
  EXPECT_TRUE(lock.try_acquire(file, holder));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_NE(st.st_uid, 65534u);
  close(made);
}

// What the lock file does not tell is said to be unknown.
TEST(InstallationLock, TheHolderIsDescribedAsFarAsKnown) {
  LockHolder holder;
  EXPECT_EQ(lock_holder_text(holder),
            "another riapri is working on this installation (since unknown, process unknown)");
  holder.pid = 42;
  EXPECT_EQ(lock_holder_text(holder),
            "another riapri is working on this installation (since unknown, process 42)");
  holder.since_known = true;
  holder.since = -3600 * 24 * 200;
  EXPECT_NE(lock_holder_text(holder).find("(since "), std::string::npos);
  EXPECT_EQ(lock_holder_text(holder).find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace riapri::platform::fs
