#include "window/start_failure.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/faulty_host.h"
#include "support/temp_dir.h"

namespace riapri::window {
namespace {

TEST(StartFailure, AReadableOrMissingFileNamesTheCauseAndAnotherFile) {
  riapri::test::TempDir dir;
  const std::string text = settings_failure_text(
      test::machine_host(), "cannot read the settings file \"/x\"", dir.path() / "absent.conf");
  EXPECT_TRUE(text.starts_with("riapri cannot start: cannot read the settings file \"/x\".\n"))
      << text;
  EXPECT_NE(text.find("riapri --config FILE"), std::string::npos) << text;
  EXPECT_EQ(text.find("adduser"), std::string::npos) << text;
}

// The text a user outside the file's group gets: computed in a child that
// has become `nobody`, since root reads every file.
TEST(StartFailure, AUserOutsideTheFilesGroupIsToldTheCommandAndANewLogin) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  const struct group* daemon_group = ::getgrnam("daemon");
  if (nobody == nullptr || daemon_group == nullptr) GTEST_SKIP() << "no user nobody / group daemon";

  riapri::test::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const std::filesystem::path file = dir.path() / "riapri.conf";
  std::ofstream(file) << "jet_user = x\n";
  ASSERT_EQ(::chown(file.c_str(), 0, daemon_group->gr_gid), 0);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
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
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_NE(text.find("group \"daemon\""), std::string::npos) << text;
  EXPECT_NE(text.find("sudo adduser nobody daemon"), std::string::npos) << text;
  EXPECT_NE(text.find("log out and log in again"), std::string::npos) << text;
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
