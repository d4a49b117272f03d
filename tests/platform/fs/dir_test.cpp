/*
 * Tests the host file system's dir lookup and folder_exists on a temporary tree mapped as drive
 * C:, and the parser for DOS attribute values stored as extended attributes. The fixture lays out
 * a tree with mixed-case names and a read-only file before each test. A test may add files and
 * mark them through setxattr, then expects dir to return the on-disk name or an empty string. Case
 * tables drive most checks, and each failure reports the path and the attribute mask.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/dos_attributes.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

class DirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.write("c/dati/Esercizi/Azienda_1/2023/Dati.mdb", "x");
    tree_.folder("c/Program Files (x86)");
    const auto ro = tree_.write("c/dati/readonly.mdb", "x");
    // Leaves only the owner read bit, so the readonly.mdb lookups show that missing write
    // permission does not hide a file.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read);
    PathMap m;
    m.map("C:", tree_.root() / "c");
    // Only C: is mapped, so the Q: check in folder_exists has nothing to resolve to.
    fs_ = make_host_file_system(std::move(m));
  }

  // Marks a host file with DOS attribute bits as Samba does; false when the
  // temporary file system keeps no user attributes.
  bool mark(std::string_view rel, std::string_view value) {
    const auto p = tree_.root() / "c" / rel;
    // Passing the size with flags 0 creates or replaces the attribute and keeps embedded NUL
    // bytes, which the binary record needs.
    if (setxattr(p.c_str(), kDosAttribXattr, value.data(), value.size(), 0) == 0) return true;
    // ENOTSUP and EPERM are read as a file system without user attributes, so the caller may skip;
    // any other errno fails the test.
    if (errno == ENOTSUP || errno == EPERM) return false;
    ADD_FAILURE() << "setxattr: " << std::strerror(errno);
    return false;
  }

  HostTree tree_;
  std::unique_ptr<FileSystem> fs_;
};

// Normal lookups answer with the disk spelling whatever case is asked. A folder matches only with
// kAttrDirectory, yet a directory query still matches a plain file. A trailing backslash gives "."
// for a directory query and the folder's only ordinary file for a normal one.
TEST_F(DirTest, NormalLookupMatchesOrdinaryFilesOnlyAndAnswersTheNameOnDisk) {
  const struct {
    const char* path;
    int attributes;
    const char* answer;
  } cases[] = {
      {"C:\\dati\\Esercizi\\Azienda_1\\2023\\Dati.mdb", kAttrNormal, "Dati.mdb"},
      {"C:\\DATI\\esercizi\\azienda_1\\2023\\DATI.MDB", kAttrNormal, "Dati.mdb"},
      {"C:\\dati\\readonly.mdb", kAttrNormal, "readonly.mdb"},
      {"C:\\dati\\Esercizi\\Azienda_2\\2023\\dati.mdb", kAttrNormal, ""},
      {"C:\\dati\\Esercizi\\Azienda_1\\2023", kAttrNormal, ""},
      {"C:\\Program Files (x86)", kAttrNormal, ""},
      {"C:\\Program Files (x86)", kAttrDirectory, "Program Files (x86)"},
      {"C:\\program files (X86)", kAttrDirectory, "Program Files (x86)"},
      {"C:\\Program Files", kAttrDirectory, ""},
      {"C:\\dati\\Esercizi\\Azienda_1\\2023\\dati.mdb", kAttrDirectory, "Dati.mdb"},
      {"C:\\dati\\", kAttrDirectory, "."},
      {"C:\\dati\\", kAttrNormal, "readonly.mdb"},
      {"C:\\dati\\*.mdb", kAttrNormal, ""},  // no wildcards: a literal name
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(fs_->dir(tc.path, tc.attributes), tc.answer) << tc.path << " " << tc.attributes;
  }
  // folder_exists ignores case, and is false for a file, a missing folder and an unmapped drive.
  EXPECT_TRUE(fs_->folder_exists("c:\\DATI\\esercizi"));
  EXPECT_FALSE(fs_->folder_exists("C:\\dati\\readonly.mdb"));
  EXPECT_FALSE(fs_->folder_exists("C:\\nessuna"));
  EXPECT_FALSE(fs_->folder_exists("Q:\\dati"));
}

TEST_F(DirTest, HiddenAndSystemFilesAndFoldersNeverMatch) {
  tree_.write("c/d/hidden.mdb", "x");
  tree_.write("c/d/system.mdb", "x");
  tree_.write("c/d/archive.mdb", "x");
  tree_.write("c/d/readonly.mdb", "x");
  tree_.write("c/d/binary.mdb", "x");
  tree_.folder("c/d/HiddenFolder");
  // Samba's binary record: its text, NUL, version 4 twice, flags, attributes.
  const char binary[] = {'0', 'x', '2', '2', 0, 0, 4, 0, 4, 0, 0, 0, 0x11, 0, 0, 0, 0x22, 0, 0, 0};
  // The first mark decides whether the test can run at all; every later mark must then succeed on
  // the same file system.
  if (!mark("d/hidden.mdb", "0x2")) GTEST_SKIP() << "no user extended attributes here";
  ASSERT_TRUE(mark("d/system.mdb", "0x24"));
  ASSERT_TRUE(mark("d/archive.mdb", "0x20"));
  ASSERT_TRUE(mark("d/readonly.mdb", "0x21"));
  ASSERT_TRUE(mark("d/binary.mdb", std::string_view(binary, sizeof binary)));
  ASSERT_TRUE(mark("d/HiddenFolder", "0x12"));

  EXPECT_EQ(fs_->dir("C:\\d\\hidden.mdb", kAttrNormal), "");
  EXPECT_EQ(fs_->dir("C:\\d\\hidden.mdb", kAttrDirectory), "");
  EXPECT_EQ(fs_->dir("C:\\d\\system.mdb", kAttrNormal), "");
  EXPECT_EQ(fs_->dir("C:\\d\\binary.mdb", kAttrNormal), "");
  // Archive or read-only bits alone do not hide a file.
  EXPECT_EQ(fs_->dir("C:\\d\\archive.mdb", kAttrNormal), "archive.mdb");
  EXPECT_EQ(fs_->dir("C:\\d\\readonly.mdb", kAttrNormal), "readonly.mdb");
  EXPECT_EQ(fs_->dir("C:\\d\\HiddenFolder", kAttrDirectory), "");
  // dir leaves the hidden folder out, but folder_exists still reports it.
  EXPECT_TRUE(fs_->folder_exists("C:\\d\\HiddenFolder"));
}

TEST(DosAttributesTest, ReadsTheTextAndTheBinaryForms) {
  // Builds the value from ints so zero bytes stay inside it, where a string literal would end at
  // the first NUL.
  const auto bin = [](std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
  };
  const struct {
    std::string value;
    std::optional<std::uint32_t> bits;
  } cases[] = {
      {"0x2", 0x2},
      {"0X26", 0x26},
      {std::string("0x20\0", 5), 0x20},
      {"0x", std::nullopt},
      {"20", std::nullopt},
      {"0xZZ", std::nullopt},
      {"", std::nullopt},
      // Version 1: attributes first.
      {bin({'0', 'x', '2', 0, 1, 0, 1, 0, 2, 0, 0, 0}), 0x2},
      // Version 3: valid flags, then attributes; the binary field wins.
      {bin({'0', 'x', '2', '0', 0, 0, 3, 0, 3, 0, 0, 0, 0xff, 0, 0, 0, 0x06, 0, 0, 0}), 0x6},
      // A record cut short falls back on its text.
      {bin({'0', 'x', '4', 0, 4, 0, 4, 0, 0, 0}), 0x4},
      // Mismatched selector: not a record we know; the text stands.
      {bin({'0', 'x', '1', 0, 3, 0, 4, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}), 0x1},
  };
  for (const auto& tc : cases) {
    // The text form needs a 0x or 0X prefix and hex digits, and a trailing NUL is accepted. A
    // known binary record overrides the text; a short or mismatched one leaves the text's value.
    EXPECT_EQ(parse_dos_attributes(tc.value), tc.bits) << tc.value;
  }
}

}  // namespace
}  // namespace riapri::platform::fs
