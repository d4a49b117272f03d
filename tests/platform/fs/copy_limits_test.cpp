#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

class CopyLimitsTest : public testing::DriveCTest {};

std::uint64_t allocated(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// A sparse file stays sparse: only its data take room in the copy, and it
// reads the same, holes and trailing hole included.
TEST_F(CopyLimitsTest, SparseFilesStaySparse) {
  tree_.folder("c/dati");
  const stdfs::path file = c("dati/sparse.bin");
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string data(64u << 10, 'd');
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 1 << 20), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 300 << 20), static_cast<ssize_t>(data.size()));
    ASSERT_EQ(ftruncate(fd, 1u << 30), 0);
    close(fd);
  }
  if (allocated(file) > (4u << 20)) GTEST_SKIP() << "this file system keeps no holes";

  fs_->copy_folder("C:\\dati", "C:\\copia");

  const stdfs::path copy = c("copia/sparse.bin");
  EXPECT_EQ(stdfs::file_size(copy), 1u << 30);
  EXPECT_LE(allocated(copy), 4u << 20);
  const int a = open(file.c_str(), O_RDONLY), b = open(copy.c_str(), O_RDONLY);
  std::string x(1 << 20, '\0'), y(1 << 20, '\0');
  for (off_t off : {off_t{0}, off_t{1} << 20, off_t{300} << 20, (off_t{1} << 30) - (1 << 20)}) {
    ASSERT_EQ(pread(a, x.data(), x.size(), off), static_cast<ssize_t>(x.size()));
    ASSERT_EQ(pread(b, y.data(), y.size(), off), static_cast<ssize_t>(y.size()));
    EXPECT_TRUE(x == y) << "at " << off;
  }
  close(a);
  close(b);
}

// Lowers RLIMIT_NOFILE for the life of the object.
class OpenFilesLimit {
 public:
  explicit OpenFilesLimit(rlim_t n) {
    getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lower = old_;
    lower.rlim_cur = n;
    setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~OpenFilesLimit() { setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// More files than the process may hold open, in few and in many folders.
TEST_F(CopyLimitsTest, OpenFilesStayWithinTheLimit) {
  for (int i = 0; i < 300; ++i) {
    tree_.write("c/dati/piatta/f" + std::to_string(i), std::to_string(i));
    tree_.write("c/dati/rami/r" + std::to_string(i) + "/f", std::to_string(i));
  }
  {
    OpenFilesLimit limit(64);
    fs_->copy_folder("C:\\dati", "C:\\copia");
  }
  for (int i = 0; i < 300; i += 37) {
    EXPECT_EQ(HostTree::read(c("copia/piatta/f" + std::to_string(i))), std::to_string(i));
    EXPECT_EQ(HostTree::read(c("copia/rami/r" + std::to_string(i) + "/f")), std::to_string(i));
  }
  EXPECT_EQ(std::distance(stdfs::directory_iterator(c("copia/piatta")), {}), 300);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(c("copia/rami")), {}), 300);
}

// A file that goes away while the copy walks (a journal that ended) is not
// an error: the copy goes on without it.
TEST_F(CopyLimitsTest, AFileThatVanishesDuringTheCopyIsLeftOut) {
  tree_.write("c/dati/a.mdb", "a");
  tree_.write("c/dati/a.mdb-journal", "journal");
  tree_.write("c/dati/sub/b.mdb", "b");
  bool removed = false;
  fs_->copy_folder("C:\\dati", "C:\\copia", [&](std::uint64_t, std::uint64_t) {
    if (!removed) {
      removed = true;
      stdfs::remove(c("dati/a.mdb-journal"));
      stdfs::remove_all(c("dati/sub"));
    }
  });
  EXPECT_TRUE(removed);
  EXPECT_EQ(HostTree::read(c("copia/a.mdb")), "a");
  EXPECT_FALSE(stdfs::exists(c("copia/a.mdb-journal")));
}

}  // namespace
}  // namespace riapri::platform::fs
