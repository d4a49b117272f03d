#include "platform/os/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/fs/host_tree.h"
#include "platform/fs/tree_copy.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

// A stop requested before a file starts ends the copy there, by a real
// signal: no temporary is left and no file of the destination is half
// written.
TEST(StopRequest, ACopyStopsBeforeTheNextFile) {
  HostTree tree;
  tree.write("src/a.mdb", "archive a");
  tree.write("src/b.mdb", "archive b");
  tree.write("dst/a.mdb", "older");

  os::install_stop_handlers();
  std::raise(SIGTERM);
  EXPECT_EQ(os::stop_signal(), SIGTERM);
  try {
    copy_tree(tree.root() / "src", tree.root() / "dst", {});
    ADD_FAILURE() << "the copy went on";
  } catch (const os::Interrupted& i) {
    EXPECT_EQ(i.signal, SIGTERM);
  }
  os::request_stop(0);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);

  EXPECT_EQ(HostTree::read(tree.root() / "dst/a.mdb"), "older");
  EXPECT_FALSE(std::filesystem::exists(tree.root() / "dst/b.mdb"));
  for (const auto& e : std::filesystem::directory_iterator(tree.root() / "dst")) {
    EXPECT_FALSE(is_temp_name(e.path().filename().string())) << e.path();
  }
  EXPECT_NO_THROW(copy_tree(tree.root() / "src", tree.root() / "dst", {}));
  EXPECT_EQ(HostTree::read(tree.root() / "dst/b.mdb"), "archive b");
}

}  // namespace
}  // namespace riapri::platform::fs
