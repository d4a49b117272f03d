/*
 * Tests write_whole_text_file, which writes a whole text file at a mapped Windows-style path. Line
 * feeds become CR LF, and the text is encoded in Windows-1252 unless UTF-8 with a byte-order mark
 * is asked for. Earlier content is replaced outright, and a missing folder raises kPathNotFound.
 */
#include "platform/fs/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

TEST(WholeFile, ReplacesTheFileInWindows1252WithCrLfAndLeavesNoTemporary) {
  HostTree tree;
  PathMap m;
  m.map("C:", tree.root());
  tree.write("dati/Tmp/rapporto_Riapertura_2024.txt", "an older, longer report\r\n\r\n");

  // The new text is shorter than the older report, so no tail of the old bytes may remain after
  // the write.
  write_whole_text_file(m, "C:\\dati\\tmp\\rapporto_Riapertura_2024.txt",
                        "Ditta dell'Òrto n° 1\n  stock  ok\n");

  EXPECT_EQ(HostTree::read(tree.root() / "dati/Tmp/rapporto_Riapertura_2024.txt"),
            "Ditta dell'\xD2rto n\xB0 1\r\n  stock  ok\r\n");
  // Counting the entries in Tmp shows that only the target is left, with no temporary beside it.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tree.root() / "dati/Tmp")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WholeFile, Utf8WithBomKeepsEveryCharacterAndEndsLinesWithCrLf) {
  HostTree tree;
  PathMap m;
  m.map("C:", tree.root());
  tree.write("dati/Tmp/x.txt", "");
  // "€" and "Ò" are in Windows-1252, "ł" is not: UTF-8 keeps all three.
  write_whole_text_file(m, "C:\\dati\\Tmp\\x.txt", "Ditta dell'Òrto € 1\nŁódź\n",
                        TextEncoding::Utf8WithBom);
  // The three leading bytes are the UTF-8 byte-order mark; the rest stays UTF-8, with each LF
  // widened to CR LF.
  EXPECT_EQ(HostTree::read(tree.root() / "dati/Tmp/x.txt"),
            "\xEF\xBB\xBF"
            "Ditta dell'Òrto € 1\r\nŁódź\r\n");
}

TEST(WholeFile, AMissingFolderIsPathNotFound) {
  HostTree tree;
  PathMap m;
  m.map("C:", tree.root());
  try {
    write_whole_text_file(m, "C:\\dati\\Tmp\\rapporto.txt", "x\n");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPathNotFound);
  }
}

}  // namespace
}  // namespace riapri::platform::fs
