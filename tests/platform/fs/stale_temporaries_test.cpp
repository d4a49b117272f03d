#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/host_tree.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

std::vector<std::string> names_in(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A copy killed before renaming its temporaries leaves them behind; the next
// copy into the same folders removes every one, also those it would not
// write again, and leaves other files alone.
TEST(StaleTemporaries, TheNextCopyRemovesThem) {
  HostTree tree;
  tree.write("src/dati.mdb", "new archive");
  tree.write("src/sub/a.txt", "a");
  tree.write("dst/.~riapri-dati.mdb.tmp", "half");
  tree.write("dst/.~riapri-17.tmp", "half of a long name");
  tree.write("dst/sub/.~riapri-gone.txt.tmp", "half of a file since removed");
  tree.write("dst/keep.txt", "mine");
  tree.write("dst/.~other.tmp", "not ours");

  copy_tree(tree.root() / "src", tree.root() / "dst", {});

  EXPECT_EQ(names_in(tree.root() / "dst"),
            (std::vector<std::string>{".~other.tmp", "dati.mdb", "keep.txt", "sub"}));
  EXPECT_EQ(names_in(tree.root() / "dst/sub"), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(HostTree::read(tree.root() / "dst/dati.mdb"), "new archive");
}

}  // namespace
}  // namespace riapri::platform::fs
