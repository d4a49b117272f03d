#include "window/start_failure.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/faulty_host.h"
#include "support/temp_dir.h"

namespace riapri::window {
namespace {

// A missing file, a folder and a readable file with a fault in it: each
// told as it is, none offering a group or an option a menu cannot give.
TEST(StartFailure, AReadableOrMissingFileIsToldAsItIs) {
  riapri::test::TempDir dir;
  const std::string absent = settings_failure_text(
      test::machine_host(), "cannot read the settings file \"/x\"", dir.path() / "absent.conf");
  EXPECT_TRUE(absent.starts_with("riapri cannot start: cannot read the settings file \"/x\".\n"))
      << absent;
  EXPECT_NE(absent.find((dir.path() / "absent.conf").string() + " does not exist"),
            std::string::npos)
      << absent;
  const std::string folder = settings_failure_text(test::machine_host(), "x", dir.path());
  EXPECT_NE(folder.find(dir.path().string() + " is not a file"), std::string::npos) << folder;
  const std::filesystem::path file = dir.path() / "riapri.conf";
  std::ofstream(file) << "jet_user\n";
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string faulty = settings_failure_text(test::machine_host(), "line 1: no '='", file);
  EXPECT_NE(faulty.find(", mode 0600."), std::string::npos) << faulty;
  EXPECT_NE(faulty.find("correct what the message names"), std::string::npos) << faulty;
  for (const std::string& text : {absent, folder, faulty}) {
    EXPECT_EQ(text.find("--config"), std::string::npos) << text;
    EXPECT_EQ(text.find("adduser"), std::string::npos) << text;
  }
}

// The text `nobody` gets for `file`: computed in a child that has become
// `nobody`, since root reads every file.
std::string text_as_nobody(const std::filesystem::path& file) {
  const struct passwd* nobody = ::getpwnam("nobody");
  int pipe_fds[2];
  if (nobody == nullptr || ::pipe(pipe_fds) != 0) return "";
  const pid_t child = ::fork();
  if (child < 0) return "";
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      ::_exit(3);
    }
    const std::string text = settings_failure_text(test::machine_host(), "cannot read it", file);
    const ssize_t written = ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "";
  return text;
}

// A file its group may read: joining that group is the way. A file of
// root's group, or one its group may not read: never "join root", but give
// the file to the package's group.
TEST(StartFailure, AnUnreadableFileGetsTheCommandThatWouldLetTheUserIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const struct group* daemon_group = ::getgrnam("daemon");
  if (::getpwnam("nobody") == nullptr || daemon_group == nullptr)
    GTEST_SKIP() << "no user nobody / group daemon";
  using std::filesystem::perms;
  const struct {
    gid_t group;
    perms mode;
    std::vector<std::string> told;
    std::vector<std::string> never;
  } cases[] = {
      {daemon_group->gr_gid,
       perms::owner_read | perms::owner_write | perms::group_read,
       {"group \"daemon\"", "sudo adduser nobody daemon", "log out and log in again",
        "group daemon, mode 0640"},
       {"chgrp"}},
      {0,
       perms::owner_read | perms::owner_write,
       {"belongs to root, group root, mode 0600", "sudo chgrp riapri '", "sudo chmod 0640 '",
        "sudo adduser nobody riapri", "log out and log in again"},
       {"adduser nobody root"}},
      {0,
       perms::owner_read | perms::owner_write | perms::group_read,
       {"group root, mode 0640", "sudo chgrp riapri '", "sudo adduser nobody riapri"},
       {"adduser nobody root"}},
      {daemon_group->gr_gid,
       perms::owner_read | perms::owner_write,
       {"group daemon, mode 0600", "sudo chgrp riapri '"},
       {"adduser nobody daemon"}},
  };
  for (const auto& c : cases) {
    riapri::test::TempDir dir;
    std::filesystem::permissions(dir.path(), perms::all);
    const std::filesystem::path file = dir.path() / "riapri.conf";
    std::ofstream(file) << "jet_user = x\n";
    ASSERT_EQ(::chown(file.c_str(), 0, c.group), 0);
    std::filesystem::permissions(file, c.mode);
    const std::string text = text_as_nobody(file);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(file.string()), std::string::npos);
    for (const std::string& t : c.told) EXPECT_NE(text.find(t), std::string::npos) << t;
    for (const std::string& t : c.never) EXPECT_EQ(text.find(t), std::string::npos) << t;
  }
}

TEST(StartFailure, AMissingInstallationNamesTheFolderSearchedAndHowToNameAnother) {
  const std::string text = missing_installation_text(
      "no installation of the product under /root/.wine/drive_c: looked for "
      "/root/.wine/drive_c/Programmi/Arvex/dati");
  EXPECT_NE(text.find("/root/.wine/drive_c/Programmi/Arvex/dati"), std::string::npos);
  EXPECT_NE(text.find("--drive C=FOLDER"), std::string::npos);
  EXPECT_NE(text.find("drive.C = FOLDER"), std::string::npos);
}

}  // namespace
}  // namespace riapri::window
