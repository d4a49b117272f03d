/*
 * Tests HostEnvironment, which is built from program_settings plus an optional closing year and
 * clock, on a Machine whose default file and RIAPRI_DRIVES both map C:. The path that C: resolves
 * to shows the order of the sources: file, then environment, then the list given to
 * program_settings. The second test checks that a clock and a version source are present, and that
 * years.closing takes the given year or Years::kDefaultClosing.
 */
#include "operation/host_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fixed_clock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace riapri::operation {
namespace {

using test::ScopedEnv;

// A default settings file with credentials and a drive C:, and the
// environment naming it, with another drive C: in RIAPRI_DRIVES.
struct Machine {
  test::TempDir dir;
  // Built after dir, which is declared first, so dir.path() is valid here.
  std::filesystem::path conf = dir.path() / "riapri.conf";
  ScopedEnv user{"RIAPRI_JET_USER", nullptr};
  ScopedEnv password{"RIAPRI_JET_PASSWORD", nullptr};
  ScopedEnv drives{"RIAPRI_DRIVES", "C=/from/environment"};
  // Uses conf, which is declared above and so already holds its path.
  ScopedEnv defaults{"RIAPRI_DEFAULT_CONFIG", conf.c_str()};
  Machine() {
    std::ofstream(conf) << "jet_user = u\njet_password = p\ndrive.C = /from/file\n";
    // Owner-only permissions keep the settings file, which holds the password, from being refused.
    std::filesystem::permissions(
        conf, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
};

TEST(HostEnvironment, CommandLineDrivesComeLastAndWin) {
  Machine machine;
  const HostEnvironment from_settings(program_settings(std::nullopt, {}), std::nullopt);
  EXPECT_EQ(from_settings.environment().fs->paths().to_host("C:\\dati"), "/from/environment/dati");

  const HostEnvironment host(program_settings(std::nullopt, {{"C:", "/from/command/line"}}),
                             std::nullopt);
  EXPECT_EQ(host.environment().fs->paths().to_host("C:\\dati"), "/from/command/line/dati");
  EXPECT_EQ(host.environment().settings.jet_user, "u");
}

TEST(HostEnvironment, AlwaysHasAClockAndTheYearsAsked) {
  Machine machine;
  const HostEnvironment plain(program_settings(std::nullopt, {}), std::nullopt);
  ASSERT_NE(plain.environment().clock, nullptr);
  EXPECT_NE(plain.environment().version, nullptr);
  EXPECT_EQ(plain.environment().years.closing, layout::Years::kDefaultClosing);

  const platform::os::FixedClock clock({2031, 2, 3, 4, 5, 6});
  // 2030 becomes the closing year, so years.next() is 2031.
  const HostEnvironment injected(program_settings(std::nullopt, {}), 2030, &clock);
  EXPECT_EQ(injected.environment().clock, &clock);
  EXPECT_EQ(injected.environment().years.closing, 2030);
  EXPECT_EQ(injected.environment().years.next(), 2031);
}

}  // namespace
}  // namespace riapri::operation
