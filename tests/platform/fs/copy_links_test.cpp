#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

// Bytes of the regular files under `root`, links not followed.
std::uintmax_t bytes_under(const stdfs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && !e.is_symlink()) total += e.file_size();
  }
  return total;
}

class CopyLinksTest : public testing::DriveCTest {
 protected:
  void SetUp() override {
    DriveCTest::SetUp();
    // What lies outside the installation: a file and a folder that planted
    // links point to.
    tree_.write("outside/victim.txt", "victim");
    tree_.write("outside/big/blob.bin", std::string(1u << 20, 'x'));
  }
  stdfs::path outside(std::string_view rel) const { return tree_.root() / "outside" / rel; }

  long copy_error(std::string_view source, std::string_view destination) {
    try {
      fs_->copy_folder(source, destination);
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }
  long open_error(std::string_view path) {
    try {
      fs_->open_append(path)->write_quoted_line("riga");
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }
};

// A link in the source is copied as a link with the same target, as `cp -a`
// does: a link to a big folder outside, a loop and nested loops add nothing.
TEST_F(CopyLinksTest, SourceLinksAreCopiedAsLinks) {
  tree_.write("c/dati/sub/a.mdb", "a");
  stdfs::create_symlink(outside("victim.txt"), c("dati/link.mdb"));
  stdfs::create_symlink(outside("big"), c("dati/big"));
  stdfs::create_symlink("..", c("dati/sub/loop"));
  stdfs::create_symlink("../sub", c("dati/sub/loop2"));
  stdfs::create_symlink(c("nowhere"), c("dati/dangling"));
  ASSERT_EQ(mkfifo(c("dati/pipe").c_str(), 0600), 0);  // opening it would block

  fs_->copy_folder("C:\\dati", "C:\\copia");

  const struct {
    const char* rel;
    stdfs::path target;
  } links[] = {{"link.mdb", outside("victim.txt")},
               {"big", outside("big")},
               {"sub/loop", ".."},
               {"sub/loop2", "../sub"},
               {"dangling", c("nowhere")}};
  for (const auto& l : links) {
    ASSERT_TRUE(stdfs::is_symlink(c("copia") / l.rel)) << l.rel;
    EXPECT_EQ(stdfs::read_symlink(c("copia") / l.rel), l.target) << l.rel;
  }
  EXPECT_EQ(HostTree::read(c("copia/sub/a.mdb")), "a");
  EXPECT_EQ(bytes_under(c("copia")), 1u);
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(c("copia/pipe"))));

  // The folder named for the copy is its content, also through a link.
  stdfs::create_symlink(c("dati"), c("dati_link"));
  fs_->copy_folder("C:\\dati_link", "C:\\copia2");
  EXPECT_EQ(HostTree::read(c("copia2/sub/a.mdb")), "a");
  EXPECT_TRUE(stdfs::is_symlink(c("copia2/link.mdb")));
}

// Nothing is written through a link of the destination: the destination
// folder, a folder or a file inside it.
TEST_F(CopyLinksTest, DestinationLinksAreNeverFollowed) {
  tree_.write("c/dati/victim.txt", "new");
  tree_.write("c/dati/big/blob.bin", "new");
  tree_.folder("c/merge");

  stdfs::create_symlink(outside(""), c("copia"));
  EXPECT_EQ(copy_error("C:\\dati", "C:\\copia"), err::kPathFileAccess);

  stdfs::create_symlink(outside("big"), c("merge/big"));
  EXPECT_EQ(copy_error("C:\\dati", "C:\\merge"), err::kPathFileAccess);
  EXPECT_TRUE(stdfs::is_symlink(c("merge/big")));

  // A file link is replaced by the copied file, its target left alone.
  stdfs::remove(c("merge/big"));
  stdfs::remove(c("merge/victim.txt"));  // copied before the refusal
  stdfs::create_symlink(outside("victim.txt"), c("merge/victim.txt"));
  EXPECT_EQ(copy_error("C:\\dati", "C:\\merge"), 0);
  EXPECT_FALSE(stdfs::is_symlink(c("merge/victim.txt")));
  EXPECT_EQ(HostTree::read(c("merge/victim.txt")), "new");

  EXPECT_EQ(HostTree::read(outside("victim.txt")), "victim");
  EXPECT_EQ(HostTree::read(outside("big/blob.bin")), std::string(1u << 20, 'x'));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(outside("")), {}), 2);
}

// The log file is never written through a link: the file itself a link, its
// folder a link, or a second name of another file.
TEST_F(CopyLinksTest, TheLogFileIsNeverWrittenThroughALink) {
  tree_.folder("c/dati/Tmp");
  stdfs::create_symlink(outside("victim.txt"), c("dati/Tmp/log.txt"));
  EXPECT_EQ(open_error("C:\\dati\\Tmp\\log.txt"), err::kPathFileAccess);
  stdfs::create_symlink(outside(""), c("dati/Tmp2"));
  EXPECT_EQ(open_error("C:\\dati\\Tmp2\\victim.txt"), err::kPathFileAccess);
  EXPECT_EQ(open_error("C:\\dati\\Tmp2\\new.txt"), err::kPathFileAccess);
  stdfs::create_hard_link(outside("victim.txt"), c("dati/Tmp/hard.txt"));
  EXPECT_EQ(open_error("C:\\dati\\Tmp\\hard.txt"), err::kPathFileAccess);

  EXPECT_EQ(HostTree::read(outside("victim.txt")), "victim");
  EXPECT_FALSE(stdfs::exists(outside("new.txt")));
  EXPECT_EQ(open_error("C:\\dati\\Tmp\\vero.txt"), 0);
  EXPECT_EQ(HostTree::read(c("dati/Tmp/vero.txt")), "\"riga\"\r\n");
}

}  // namespace
}  // namespace riapri::platform::fs
