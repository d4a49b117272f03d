/*
 * Tests how a Session merges options, a settings file and environment variables into drive
 * mappings, the closing year and a date gate, and how the date gate places today against the new
 * year. Each Session test first builds a Machine, which writes a settings file and sets
 * environment variables for as long as it lives. It then constructs a Session on the machine host,
 * sometimes with a FixedClock. One test wraps the host in a FaultyHost to see which files the
 * session reads and to make that read fail.
 */
#include "session/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/error.h"
#include "session/date_gate.h"
#include "session/years.h"
#include "support/faulty_host.h"
#include "support/fixed_clock.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace riapri::session {
namespace {

using platform::os::FixedClock;
using platform::os::LocalDateTime;
using test::ScopedEnv;

// A default settings file with credentials and a drive C:, and the
// environment naming it, with another drive C: in RIAPRI_DRIVES.
struct Machine {
  test::TempDir dir;
  std::filesystem::path conf = dir.path() / "riapri.conf";
  // The credential variables are given nullptr, so the "u" user expected later can only come from
  // the file. RIAPRI_DEFAULT_CONFIG names this Machine's own file.
  ScopedEnv user{"RIAPRI_JET_USER", nullptr};
  ScopedEnv password{"RIAPRI_JET_PASSWORD", nullptr};
  ScopedEnv drives{"RIAPRI_DRIVES", "C=/from/environment"};
  ScopedEnv defaults{"RIAPRI_DEFAULT_CONFIG", conf.c_str()};
  // The file always maps drive C: to /from/file, and `extra` is appended so a test can add keys
  // such as closing_year. The file is then left readable and writable by its owner alone.
  explicit Machine(const std::string& extra = "") {
    std::ofstream(conf) << "jet_user = u\njet_password = p\ndrive.C = /from/file\n" << extra;
    std::filesystem::permissions(
        conf, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
};

// The file maps C: to /from/file, the environment maps it to /from/environment, and Options maps
// it to /from/command/line. to_host keeps the rest of the path, so C:\dati becomes
// /from/environment/dati when there are no options and /from/command/line/dati when there are.
TEST(Session, CommandLineDrivesComeLastAndWin) {
  Machine machine;
  const Session from_settings(Options{}, test::machine_host());
  EXPECT_EQ(from_settings.paths().to_host("C:\\dati"), "/from/environment/dati");

  Options options;
  options.drives = {{"C:", "/from/command/line"}};
  const Session s(options, test::machine_host());
  EXPECT_EQ(s.paths().to_host("C:\\dati"), "/from/command/line/dati");
  EXPECT_EQ(s.environment().settings.jet_user, "u");
}

TEST(Session, AlwaysHasAClockAndAVersionSource) {
  Machine machine;
  const Session plain(Options{}, test::machine_host());
  ASSERT_NE(plain.environment().clock, nullptr);
  EXPECT_NE(plain.environment().version, nullptr);

  // The session keeps the clock it is given by address rather than by copy, which the pointer
  // comparison below checks.
  const FixedClock clock({2031, 2, 3, 4, 5, 6});
  const Session injected(Options{}, test::machine_host(), &clock);
  EXPECT_EQ(injected.environment().clock, &clock);
}

// The closing year: the option, else the settings, else the year before
// today's, whatever the date.
TEST(Session, YearsFollowTheCalendar) {
  // The option beats the settings, and the settings beat the date. For example, 31/12/2024
  // 23:59:59 still gives 2023, and closing_year 2021 with option 2019 gives 2019.
  const struct {
    const char* settings;
    std::optional<int> option;
    LocalDateTime today;
    int closing;
  } cases[] = {
      {"", std::nullopt, {2024, 1, 1, 0, 0, 0}, 2023},
      {"", std::nullopt, {2024, 12, 31, 23, 59, 59}, 2023},
      {"", std::nullopt, {2026, 12, 13, 9, 0, 0}, 2025},
      {"closing_year = 2021\n", std::nullopt, {2026, 12, 13, 9, 0, 0}, 2021},
      {"closing_year = 2021\n", 2019, {2026, 12, 13, 9, 0, 0}, 2019},
      {"", 2030, {2026, 12, 13, 9, 0, 0}, 2030},
  };
  for (const auto& c : cases) {
    Machine machine(c.settings);
    const FixedClock clock(c.today);
    Options options;
    options.closing_year = c.option;
    const Session s(options, test::machine_host(), &clock);
    EXPECT_EQ(s.years().closing, c.closing) << c.settings << c.today.year;
    // next() is always the closing year plus one, so 2023 gives 2024.
    EXPECT_EQ(s.years().next(), c.closing + 1);
    // Without options or settings the gate is open on every date.
    if (!c.option && c.settings[0] == '\0') {
      EXPECT_TRUE(s.date_gate().open());
    }
  }
}

// The session reads its settings through the host it is given, never
// around it.
TEST(Session, ReadsTheSettingsThroughItsHost) {
  Machine machine;
  test::FaultyHost host(test::machine_host());
  std::vector<std::string> read;
  // This records the path of every read_file call made through the host. Exactly one is expected:
  // the file named by RIAPRI_DEFAULT_CONFIG.
  host.before = [&read](std::string_view operation, const std::filesystem::path& path) {
    if (operation == "read_file") read.push_back(path.string());
  };
  const Session s(Options{}, host);
  EXPECT_EQ(read, std::vector<std::string>{machine.conf.string()});
  EXPECT_EQ(&s.environment().fs->host(), &host);

  // From here read_file answers with a failure without touching the disk, and building a Session
  // must then throw platform::Error.
  host.read_failure = platform::fs::FileText::Failure::CannotRead;
  EXPECT_THROW((Session{Options{}, host}), platform::Error);
}

TEST(Session, ASettingsYearThatIsNotAYearIsRefused) {
  // The rejected values are a two-digit year, trailing characters, 9999 and an empty value. Each
  // one must make construction throw.
  for (const char* bad : {"closing_year = 24\n", "closing_year = 2024x\n", "closing_year = 9999\n",
                          "closing_year =\n"}) {
    Machine machine(bad);
    EXPECT_THROW((Session{Options{}, test::machine_host()}), std::exception) << bad;
  }
}

// With closing year 2025 the new year is 2026. 30/12/2025 is Before and 01/01/2027 00:00:00 is
// After, while both ends of 2026 are Within. The advice is empty only when the date is Within.
TEST(DateGate, OpenOnlyWithinTheNewYearAndAdviceFitsTheSide) {
  layout::Years years;
  years.closing = 2025;
  const struct {
    LocalDateTime today;
    DateGate::Today side;
    const char* advice;
  } cases[] = {
      {{2025, 12, 30, 10, 0, 0},
       DateGate::Today::Before,
       "today (30/12/2025) lies outside the new year 2026: the rollover runs only within that "
       "year; 2026 can be opened from 01/01/2026"},
      {{2026, 1, 1, 0, 0, 0}, DateGate::Today::Within, ""},
      {{2026, 12, 31, 23, 59, 59}, DateGate::Today::Within, ""},
      {{2027, 1, 1, 0, 0, 0},
       DateGate::Today::After,
       "today (01/01/2027) lies outside the new year 2026: the rollover runs only within that "
       "year; to open 2027 use --closing-year 2026"},
  };
  for (const auto& c : cases) {
    const DateGate gate = date_gate(c.today, years);
    EXPECT_EQ(gate.today, c.side) << c.advice;
    EXPECT_EQ(gate.open(), c.side == DateGate::Today::Within);
    EXPECT_EQ(gate.advice(), c.advice);
  }
}

}  // namespace
}  // namespace riapri::session
