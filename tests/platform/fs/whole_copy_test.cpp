#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

class WholeCopyTest : public testing::DriveCTest {
 protected:
  void SetUp() override {
    DriveCTest::SetUp();
    tree_.write("c/dati/a.mdb", "new a");
    tree_.write("c/dati/esercizi/b.mdb", std::string(9u << 20, 'b'));  // reported midway
  }
  std::vector<std::string> names_in_c() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(c(""))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The copy is built under a hidden temporary name and takes its own only
// when complete; until then the name shows nothing, or the earlier copy.
TEST_F(WholeCopyTest, TakesItsNameOnlyWhenComplete) {
  std::vector<std::vector<std::string>> seen;
  const auto look = [&](std::uint64_t, std::uint64_t) { seen.push_back(names_in_c()); };

  fs_->copy_folder_whole("C:\\dati", "C:\\Copia", look);
  ASSERT_FALSE(seen.empty());
  for (const auto& names : seen) {
    EXPECT_EQ(names, (std::vector<std::string>{".~riapri-Copia.tmp", "dati"}));
  }
  EXPECT_EQ(names_in_c(), (std::vector<std::string>{"Copia", "dati"}));
  EXPECT_EQ(HostTree::read(c("Copia/a.mdb")), "new a");
  EXPECT_EQ(stdfs::file_size(c("Copia/esercizi/b.mdb")), 9u << 20);

  // A second copy of the same name: files of the same name are replaced,
  // those only in the earlier copy stay; the earlier copy is whole until the
  // new one replaces it.
  tree_.write("c/Copia/solo_prima.txt", "kept");
  tree_.write("c/Copia/esercizi/vecchio/c.txt", "kept too");
  tree_.write("c/dati/a.mdb", "newer a");
  seen.clear();
  fs_->copy_folder_whole("C:\\dati", "C:\\COPIA", [&](std::uint64_t, std::uint64_t) {
    seen.push_back(names_in_c());
    EXPECT_EQ(HostTree::read(c("Copia/a.mdb")), "new a");
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(names_in_c(), (std::vector<std::string>{"Copia", "dati"}));
  EXPECT_EQ(HostTree::read(c("Copia/a.mdb")), "newer a");
  EXPECT_EQ(HostTree::read(c("Copia/solo_prima.txt")), "kept");
  EXPECT_EQ(HostTree::read(c("Copia/esercizi/vecchio/c.txt")), "kept too");
}

// A copy that fails or is stopped midway leaves no trace: no half copy
// under the name, no temporary folder, an earlier copy as it was.
TEST_F(WholeCopyTest, AStoppedCopyLeavesNothingBehind) {
  const auto stop = [](std::uint64_t, std::uint64_t) { throw std::runtime_error("stop"); };
  EXPECT_THROW(fs_->copy_folder_whole("C:\\dati", "C:\\Copia", stop), std::runtime_error);
  EXPECT_EQ(names_in_c(), (std::vector<std::string>{"dati"}));

  tree_.write("c/Copia/a.mdb", "earlier");
  EXPECT_THROW(fs_->copy_folder_whole("C:\\dati", "C:\\Copia", stop), std::runtime_error);
  EXPECT_EQ(names_in_c(), (std::vector<std::string>{"Copia", "dati"}));
  EXPECT_EQ(HostTree::read(c("Copia/a.mdb")), "earlier");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(c("Copia")), {}), 1);
}

// Temporary copies an interrupted run left beside the destination go away
// with the next copy, without following the links inside them; a link in
// place of the destination is refused.
TEST_F(WholeCopyTest, TheNextCopyRemovesLeftoversAndRefusesALink) {
  tree_.write("outside/victim.txt", "victim");
  tree_.write("c/.~riapri-Copia.tmp/esercizi/half.mdb", "half");
  tree_.write("c/.~riapri-Copia_dati_01012024.tmp/x.mdb", "from another day");
  stdfs::create_symlink(tree_.root() / "outside", c(".~riapri-Copia.tmp/esercizi/out"));
  stdfs::create_symlink(tree_.root() / "outside/victim.txt", c(".~riapri-Copia.tmp/victim"));
  tree_.write("c/Copia_vecchia/x.mdb", "not ours");

  fs_->copy_folder_whole("C:\\dati", "C:\\Copia");

  EXPECT_EQ(names_in_c(), (std::vector<std::string>{"Copia", "Copia_vecchia", "dati"}));
  EXPECT_EQ(HostTree::read(tree_.root() / "outside/victim.txt"), "victim");

  stdfs::create_symlink(tree_.root() / "outside", c("Copia2"));
  try {
    fs_->copy_folder_whole("C:\\dati", "C:\\Copia2");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPathFileAccess);
    EXPECT_NE(e.description().find("link"), std::string::npos) << e.description();
  }
  EXPECT_EQ(std::distance(stdfs::directory_iterator(tree_.root() / "outside"), {}), 1);
  EXPECT_TRUE(stdfs::is_symlink(c("Copia2")));
}

}  // namespace
}  // namespace riapri::platform::fs
