/*
 * Tests appending quoted lines to text files through a host file system that maps C: onto a
 * temporary tree and D: onto /dev. SetUp gives each test a fresh tree and file system. Each test
 * then opens a file by a Windows-style path and checks either the bytes that reach the disk or the
 * error number raised.
 */
#include <gtest/gtest.h>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PathMap m;
    m.map("C:", tree_.root());
    // Mapping D: to /dev lets the full-disk test reach /dev/full by a drive path.
    m.map("D:", "/dev");
    fs_ = make_host_file_system(std::move(m));
  }
  // Returns the number of the Error raised by opening the path, or 0 when the open succeeds.
  long open_error(std::string_view path) {
    try {
      fs_->open_append(path);
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  HostTree tree_;
  std::unique_ptr<FileSystem> fs_;
};

TEST_F(TextFileTest, AppendsQuotedLinesInWindows1252AfterEarlierContent) {
  tree_.write("dati/Tmp/log_Riapertura_2024.txt", "\"earlier run\"\r\n");
  {
    // The path differs in case from the stored "Tmp" and "log_Riapertura_2024.txt", yet it reaches
    // the same file, so names are matched without regard to case.
    auto log = fs_->open_append("C:\\dati\\tmp\\LOG_RIAPERTURA_2024.TXT");
    log->write_quoted_line("backup di sicurezza degli archivi in corso...");
    log->write_quoted_line("");
    log->write_quoted_line("l'azienda \"uno\"");
    // ł and the emoji have no Windows-1252 form and come out as "?"; the inner quotes of the line
    // above are written as they are, not doubled.
    log->write_quoted_line("àèéìòù € ł 😀 Œ");
  }
  EXPECT_EQ(HostTree::read(tree_.root() / "dati/Tmp/log_Riapertura_2024.txt"),
            "\"earlier run\"\r\n"
            "\"backup di sicurezza degli archivi in corso...\"\r\n"
            "\"\"\r\n"
            "\"l'azienda \"uno\"\"\r\n"
            "\"\xE0\xE8\xE9\xEC\xF2\xF9 \x80 ? ? \x8C\"\r\n");
}

TEST_F(TextFileTest, CreatesAMissingFileButNotItsFolder) {
  fs_->open_append("C:\\nuovo.txt")->write_quoted_line("x");
  EXPECT_EQ(HostTree::read(tree_.root() / "nuovo.txt"), "\"x\"\r\n");
  // A missing folder is not created and gives kPathNotFound, while a folder standing where the
  // file should be gives kPathFileAccess.
  EXPECT_EQ(open_error("C:\\manca\\log.txt"), err::kPathNotFound);
  tree_.folder("cartella.txt");
  EXPECT_EQ(open_error("C:\\cartella.txt"), err::kPathFileAccess);
}

TEST_F(TextFileTest, AFullDiskFailsTheWrite) {
  auto log = fs_->open_append("D:\\full");  // writes to /dev/full fail with ENOSPC
  try {
    log->write_quoted_line("riga");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDiskFull);
  }
}

}  // namespace
}  // namespace riapri::platform::fs
