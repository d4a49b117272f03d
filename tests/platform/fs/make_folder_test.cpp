/*
 * Checks that make_folder on a host file system mapped at C: creates one missing level and turns
 * each refusal into a runtime error number: a missing parent, a name already present in any case,
 * a file in the way, and an unmapped drive.
 */
#include <gtest/gtest.h>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

TEST(MakeFolderTest, MakesOneLevelAndRefusesWhatTheRuntimeRefuses) {
  HostTree tree;
  tree.folder("dati");
  tree.write("dati/file", "x");
  PathMap m;
  m.map("C:", tree.root());
  auto fs = make_host_file_system(std::move(m));

  fs->make_folder("C:\\DATI\\Tmp");
  EXPECT_TRUE(std::filesystem::is_directory(tree.root() / "dati/Tmp"));

  // Returns the thrown Error's number, or 0 when make_folder succeeds, so each refusal compares as
  // one value.
  const auto error_of = [&](std::string_view path) {
    try {
      fs->make_folder(path);
    } catch (const Error& e) {
      return e.number();
    }
    return 0L;
  };
  EXPECT_EQ(error_of("C:\\manca\\Tmp"), err::kPathNotFound);
  // The refused call leaves no parent folder behind.
  EXPECT_FALSE(std::filesystem::exists(tree.root() / "manca"));
  EXPECT_EQ(error_of("C:\\dati\\tmp"), err::kPathFileAccess);  // exists in another case
  EXPECT_EQ(error_of("C:\\dati\\file"), err::kPathFileAccess);
  EXPECT_EQ(error_of("C:\\dati\\file\\sotto"), err::kPathNotFound);
  EXPECT_EQ(error_of("E:\\dati"), err::kDeviceUnavailable);
}

}  // namespace
}  // namespace riapri::platform::fs
