#include "platform/fs/installation_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>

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

}  // namespace
}  // namespace riapri::platform::fs
