#include "platform/fs/folder_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/host.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

namespace stdfs = std::filesystem;

class FolderPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.folder("inst/dati/esercizi/2026");
    tree_.folder("outside/esercizi/2026");
  }
  void TearDown() override { guard_data_folder({}); }

  stdfs::path at(std::string_view rel) const { return tree_.root() / rel; }

  // errno of a failed open, 0 when it opened; `opened` gets the folder's
  // device:inode.
  int open_error(const stdfs::path& p, bool follow_last = false, struct stat* opened = nullptr) {
    const Fd fd = open_folder_path(p, follow_last);
    if (!fd.valid()) return errno;
    if (opened) fstat(fd.get(), opened);
    return 0;
  }

  testing::HostTree tree_;
};

// Below the data folder no link on the way is followed, whoever made it;
// elsewhere one made by root or the holder's owner is, as the kernel
// would. The last component is a link's only with follow_last.
TEST_F(FolderPathTest, LinksOnTheWayAreFollowedOnlyWhereTheRuleAllows) {
  stdfs::rename(at("inst/dati/esercizi"), at("inst/dati/esercizi.real"));
  stdfs::create_directory_symlink(at("outside/esercizi"), at("inst/dati/esercizi"));

  // Unguarded, the link made by this process's owner is followed...
  EXPECT_EQ(open_error(at("inst/dati/esercizi/2026")), 0);
  // ...guarded, it is refused on the way, and in its own place.
  guard_data_folder(at("inst/dati"));
  EXPECT_EQ(open_error(at("inst/dati/esercizi/2026")), ELOOP);
  EXPECT_EQ(open_error(at("inst/dati/esercizi"), true), ELOOP);
  EXPECT_EQ(open_error(at("inst/dati/esercizi")), ELOOP);

  // The data folder itself may be a link: what is below it is reached.
  stdfs::remove(at("inst/dati/esercizi"));
  stdfs::rename(at("inst/dati/esercizi.real"), at("inst/dati/esercizi"));
  stdfs::rename(at("inst/dati"), at("inst/dati.real"));
  stdfs::create_directory_symlink(at("inst/dati.real"), at("inst/dati"));
  struct stat through {
  }, real{};
  EXPECT_EQ(open_error(at("inst/dati/esercizi/2026"), false, &through), 0);
  stat(at("inst/dati.real/esercizi/2026").c_str(), &real);
  EXPECT_EQ(through.st_ino, real.st_ino);
  EXPECT_EQ(open_error(at("inst/dati")), ELOOP);
  EXPECT_EQ(open_error(at("inst/dati"), true), 0);

  // A relative link's text climbs from the folder that holds it.
  stdfs::remove(at("inst/dati"));
  stdfs::create_directory_symlink("dati.real", at("inst/dati"));
  EXPECT_EQ(open_error(at("inst/dati/esercizi/2026")), 0);
  EXPECT_EQ(open_error(at("missing/x")), ENOENT);
}

// A link another account made in a folder it does not own is not followed
// (CI runs as root: the link is handed to another owner).
TEST_F(FolderPathTest, ALinkAnotherAccountMadeIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the link to another owner";
  stdfs::create_directory_symlink(at("outside/esercizi"), at("inst/other"));
  EXPECT_EQ(open_error(at("inst/other/2026")), 0);
  ASSERT_EQ(lchown(at("inst/other").c_str(), 65534, 65534), 0);
  EXPECT_EQ(open_error(at("inst/other/2026")), ELOOP);
  EXPECT_EQ(open_error(at("inst/other"), true), ELOOP);
}

// Renames, removals and whole files go through the held folder: a link
// below the data folder makes them fail, and what is behind it is kept.
TEST_F(FolderPathTest, WritesBelowTheDataFolderNeverGoThroughALink) {
  tree_.write("outside/esercizi/2026/keep.txt", "keep");
  stdfs::remove_all(at("inst/dati/esercizi"));
  stdfs::create_directory_symlink(at("outside/esercizi"), at("inst/dati/esercizi"));
  guard_data_folder(at("inst/dati"));
  const auto host = make_host();
  EXPECT_FALSE(host->remove_tree(at("inst/dati/esercizi/2026")));
  EXPECT_THROW(host->rename(at("inst/dati/esercizi/2026/keep.txt"), at("inst/dati/moved.txt")),
               Error);
  EXPECT_THROW(host->make_folder(at("inst/dati/esercizi/2027")), Error);
  EXPECT_EQ(testing::HostTree::read(at("outside/esercizi/2026/keep.txt")), "keep");
  EXPECT_FALSE(stdfs::exists(at("outside/esercizi/2027")));
  EXPECT_TRUE(host->remove_tree(at("inst/dati/missing/deeper")));
}

}  // namespace
}  // namespace riapri::platform::fs
