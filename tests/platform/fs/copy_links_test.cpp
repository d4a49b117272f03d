#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/fs/archive_in_use.h"
#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/fs/tree_copy.h"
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

// A link in the source is copied as its target's content: the copy holds
// the data and no link, so that nothing written into the copy reaches the
// file or the folder behind the link.
TEST_F(CopyLinksTest, SourceLinksAreCopiedAsTheirContent) {
  tree_.write("c/dati/sub/a.mdb", "a");
  stdfs::create_symlink(outside("victim.txt"), c("dati/link.mdb"));
  stdfs::create_symlink(outside("big"), c("dati/big"));
  stdfs::create_symlink("a.mdb", c("dati/sub/relative.mdb"));
  ASSERT_EQ(mkfifo(c("dati/pipe").c_str(), 0600), 0);  // opening it would block
  stdfs::create_symlink(c("dati/pipe"), c("dati/to_pipe"));

  fs_->copy_folder("C:\\dati", "C:\\copia");

  for (const char* rel : {"link.mdb", "big", "big/blob.bin", "sub/relative.mdb"}) {
    EXPECT_FALSE(stdfs::is_symlink(c("copia") / rel)) << rel;
  }
  EXPECT_EQ(HostTree::read(c("copia/link.mdb")), "victim");
  EXPECT_EQ(HostTree::read(c("copia/big/blob.bin")), std::string(1u << 20, 'x'));
  EXPECT_EQ(HostTree::read(c("copia/sub/relative.mdb")), "a");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(c("copia/pipe"))));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(c("copia/to_pipe"))));
  EXPECT_EQ(copied_bytes(c("dati")), bytes_under(c("copia")));

  // Written into, the copy changes nothing behind the links.
  std::ofstream(c("copia/link.mdb"), std::ios::binary) << "overwritten";
  std::ofstream(c("copia/big/blob.bin"), std::ios::binary) << "overwritten";
  EXPECT_EQ(HostTree::read(outside("victim.txt")), "victim");
  EXPECT_EQ(HostTree::read(outside("big/blob.bin")), std::string(1u << 20, 'x'));

  // The folder named for the copy is its content, also through a link.
  stdfs::create_symlink(c("dati"), c("dati_link"));
  fs_->copy_folder("C:\\dati_link", "C:\\copia2");
  EXPECT_EQ(HostTree::read(c("copia2/sub/a.mdb")), "a");
  EXPECT_EQ(HostTree::read(c("copia2/link.mdb")), "victim");
}

// A link that holds nothing to copy (its target is missing) or that loops
// back to a folder holding it is refused with its path, before anything is
// written: a copy that follows it would never end or would hold the whole
// host.
TEST_F(CopyLinksTest, LinksThatLeadNowhereOrLoopAreRefused) {
  const struct {
    const char* link;
    std::string target;
  } cases[] = {{"sub/loop", ".."},
               {"sub/loop2", "../sub"},
               {"radice", "/"},
               {"sub/self", "."},
               {"dangling", "nowhere"},
               {"sub/root", c("dati").string()},
               {"sub/above", c("").string()}};
  for (const auto& k : cases) {
    stdfs::remove_all(c("dati"));
    stdfs::remove_all(c("copia"));
    tree_.write("c/dati/sub/a.mdb", "a");
    stdfs::create_symlink(k.target, c("dati") / k.link);
    std::string message;
    try {
      fs_->copy_folder("C:\\dati", "C:\\copia");
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kPathFileAccess) << k.link;
      message = e.description();
    }
    EXPECT_NE(message.find((c("dati") / k.link).string()), std::string::npos)
        << k.link << ": " << message;
    EXPECT_FALSE(stdfs::exists(c("copia/sub/a.mdb"))) << k.link;
    // The plan's count passes it over, as the copy cannot hold it.
    EXPECT_EQ(copied_bytes(c("dati")), 1u) << k.link;
  }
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

// An archive about to be written is refused when it is a link or a second
// name of the archive it was copied from; its own file passes.
TEST_F(CopyLinksTest, AnArchiveToWriteIsNeitherALinkNorTheSource) {
  tree_.write("c/2024/dati.mdb", "closing");
  tree_.folder("c/2025");
  const auto check = [&] {
    try {
      require_own_archive(fs_->paths(), "C:\\2025\\dati.mdb", "C:\\2024\\dati.mdb");
    } catch (const Error& e) {
      return e.number();
    }
    return 0L;
  };
  stdfs::create_symlink(c("2024/dati.mdb"), c("2025/dati.mdb"));
  EXPECT_EQ(check(), err::kPathFileAccess);
  stdfs::remove(c("2025/dati.mdb"));
  stdfs::create_hard_link(c("2024/dati.mdb"), c("2025/dati.mdb"));
  EXPECT_EQ(check(), err::kPathFileAccess);
  stdfs::remove(c("2025/dati.mdb"));
  tree_.write("c/2025/dati.mdb", "new year");
  EXPECT_EQ(check(), 0);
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
