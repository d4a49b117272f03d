#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

// Files and folders of the copy keep owner, group, mode and times,
// as `cp -a` gives them, the copied folder itself included; a merge into an
// existing folder gives it the source's too.
TEST_F(CopyAttributesTest, CopiesKeepOwnerGroupModeAndTimes) {
  tree_.write("c/dati/esercizi/Azienda_1/2023/dati.mdb", "archive");
  tree_.write("c/dati/privata/nota.txt", "x");
  tree_.folder("c/dati/gruppo");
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

std::string acl_of(const stdfs::path& p, bool folder_default = false) {
  const std::string command =
      std::string("getfacl -cp ") + (folder_default ? "-d " : "") + "'" + p.string() + "' 2>&1";
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f) != nullptr) out += buffer;
    pclose(f);
  }
  return out;
}

std::string attribute_of(const stdfs::path& p, const char* name) {
  std::string value(256, '\0');
  const ssize_t n = getxattr(p.c_str(), name, value.data(), value.size());
  value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n < 0 ? "<none>" : value;
}

// ACLs (a named group's access, a folder's default ACL) and user.* and
// trusted.* attributes reach the copy, files and folders alike, and hard
// links within the tree stay one file; a default ACL the copy's folders
// would inherit from where they stand does not replace the source's plain
// modes.
TEST_F(CopyAttributesTest, CopiesKeepAclsAttributesAndHardLinks) {
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl and getfacl (package acl) are not installed";
  }
  tree_.write("c/dati/esercizi/dati.mdb", "archive");
  tree_.write("c/dati/piano.txt", "plain");
  stdfs::create_hard_link(c("dati/esercizi/dati.mdb"), c("dati/secondo.mdb"));
  const std::string setup =
      "setfacl -m g:" + std::to_string(kGid) + ":rw '" + c("dati/esercizi/dati.mdb").string() +
      "' && setfacl -m g:" + std::to_string(kGid) + ":rwx '" + c("dati/esercizi").string() +
      "' && setfacl -d -m g:" + std::to_string(kGid) + ":rwx '" + c("dati/esercizi").string() + "'";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  ASSERT_EQ(setxattr(c("dati/esercizi/dati.mdb").c_str(), "user.origine", "velmora", 7, 0), 0);
  ASSERT_EQ(setxattr(c("dati/esercizi").c_str(), "trusted.nota", "t", 1, 0), 0);
  // The merge target's own default ACL, that new entries would inherit.
  tree_.folder("c/merge");
  ASSERT_EQ(std::system(("setfacl -d -m u:4321:rwx '" + c("merge").string() + "'").c_str()), 0);

  fs_->copy_folder("C:\\dati", "C:\\copia");
  fs_->copy_folder("C:\\dati", "C:\\merge");

  for (const char* copy : {"copia", "merge"}) {
    const stdfs::path to = c(copy);
    EXPECT_EQ(acl_of(to / "esercizi/dati.mdb"), acl_of(c("dati/esercizi/dati.mdb"))) << copy;
    EXPECT_NE(acl_of(to / "esercizi/dati.mdb").find("group:1234:rw-"), std::string::npos);
    EXPECT_EQ(acl_of(to / "esercizi"), acl_of(c("dati/esercizi"))) << copy;
    EXPECT_EQ(acl_of(to / "esercizi", true), acl_of(c("dati/esercizi"), true)) << copy;
    EXPECT_EQ(acl_of(to / "piano.txt"), acl_of(c("dati/piano.txt"))) << copy;
    EXPECT_EQ(attribute_of(to / "esercizi/dati.mdb", "user.origine"), "velmora") << copy;
    EXPECT_EQ(attribute_of(to / "esercizi", "trusted.nota"), "t") << copy;
    struct stat a {
    }, b{};
    ASSERT_EQ(stat((to / "esercizi/dati.mdb").c_str(), &a), 0);
    ASSERT_EQ(stat((to / "secondo.mdb").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << copy << ": the hard link was split";
    EXPECT_EQ(a.st_nlink, 2u) << copy;
  }
  EXPECT_EQ(acl_of(c("merge"), true), acl_of(c("dati"), true));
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
