#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

// Owner, group and modes of another user than the one running: the
// product's user, as an installation served by Samba or Wine has them.
constexpr uid_t kUid = 1234;
constexpr gid_t kGid = 1234;

struct Attributes {
  uid_t uid;
  gid_t gid;
  mode_t mode;  // type and permission bits
  long mtime;
  bool operator==(const Attributes&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Attributes& a) {
  return os << a.uid << ":" << a.gid << " " << std::oct << a.mode << std::dec << " " << a.mtime;
}

Attributes attributes_of(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid, st.st_mode, st.st_mtim.tv_sec};
}

void set(const stdfs::path& p, uid_t uid, gid_t gid, mode_t mode, long mtime) {
  ASSERT_EQ(lchown(p.c_str(), uid, gid), 0) << p;
  if (!stdfs::is_symlink(p)) {
    ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
  }
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class CopyAttributesTest : public testing::DriveCTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    DriveCTest::SetUp();
  }
};

// Files, folders and links of the copy keep owner, group, mode and times,
// as `cp -a` gives them, the copied folder itself included; a merge into an
// existing folder gives it the source's too.
TEST_F(CopyAttributesTest, CopiesKeepOwnerGroupModeAndTimes) {
  tree_.write("c/dati/esercizi/Azienda_1/2023/dati.mdb", "archive");
  tree_.write("c/dati/privata/nota.txt", "x");
  tree_.folder("c/dati/gruppo");
  stdfs::create_symlink("esercizi", c("dati/link"));
  // Deepest first, so that setting the times of a folder's content does not
  // move the folder's own.
  const std::vector<std::pair<std::string, mode_t>> entries = {
      {"dati/esercizi/Azienda_1/2023/dati.mdb", 0660},
      {"dati/esercizi/Azienda_1/2023", 0770},
      {"dati/esercizi/Azienda_1", 0770},
      {"dati/esercizi", 0775},
      {"dati/privata/nota.txt", 0600},
      {"dati/privata", 0700},
      {"dati/gruppo", 02770},
      {"dati/link", 0777},
      {"dati", 0770}};
  long t = 1500000000;
  for (const auto& [rel, mode] : entries) set(c(rel), kUid, kGid + (mode == 0700), mode, t += 1000);
  tree_.folder("c/merge/gruppo");  // root's, 0755

  fs_->copy_folder("C:\\dati", "C:\\copia");
  fs_->copy_folder("C:\\dati", "C:\\merge");

  for (const char* copy : {"copia", "merge"}) {
    for (const auto& [rel, mode] : entries) {
      const std::string in_copy = std::string(copy) + rel.substr(4);
      EXPECT_EQ(attributes_of(c(in_copy)), attributes_of(c(rel))) << in_copy;
    }
  }
}

// What the run makes without a source, the work folder and the log, takes
// the owner and group of the folder it is made in, and its permissions; an
// existing log keeps its own.
TEST_F(CopyAttributesTest, NewFoldersAndFilesTakeTheirFoldersOwner) {
  tree_.folder("c/dati");
  set(c("dati"), kUid, kGid, 02770, 1500000000);

  fs_->make_folder("C:\\dati\\Tmp");
  fs_->open_append("C:\\dati\\Tmp\\log.txt")->write_quoted_line("x");

  struct stat st {};
  ASSERT_EQ(stat(c("dati/Tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUid);
  EXPECT_EQ(st.st_gid, kGid);
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  ASSERT_EQ(stat(c("dati/Tmp/log.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kUid);
  EXPECT_EQ(st.st_gid, kGid);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  tree_.write("c/dati/Tmp/old.txt", "");
  set(c("dati/Tmp/old.txt"), 4321, 4321, 0600, 1500000000);
  fs_->open_append("C:\\dati\\Tmp\\old.txt")->write_quoted_line("x");
  ASSERT_EQ(stat(c("dati/Tmp/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace riapri::platform::fs
