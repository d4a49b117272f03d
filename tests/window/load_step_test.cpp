/*
 * Tests load_form and settle_years_again with a fixed clock and a fixed version source. load_form
 * sets the window caption, shows the closing year and the year after it, and selects the first
 * source. It enables cmd only when today's year is the new year, and it names the programs folder
 * from the version probe. settle_years_again works the years out again once the clock has moved
 * into another year, but only when the environment says the years follow the date.
 */
#include <gtest/gtest.h>

#include "support/fixed_clock.h"
#include "support/fixed_version_source.h"
#include "window/form.h"
#include "window/load_step.h"

namespace riapri::window {
namespace {

using platform::os::FixedClock;
using platform::os::FixedVersionSource;
using platform::os::LocalDateTime;
using platform::os::VersionInfo;

// The members are declared in the order clock, version, form, so both already exist when env()
// passes their addresses to the form's constructor.
struct Loaded {
  FixedClock clock;
  FixedVersionSource version;
  Form form;
  Loaded(LocalDateTime today, VersionInfo v, int closing = 2023, bool version_ok = true)
      : clock(today), version(v, version_ok), form(env(closing)) {
    // Loading in the constructor means every test starts with a loaded window; a test may call
    // load_form again.
    load_form(form);
  }
  Environment env(int closing) {
    Environment e;
    e.clock = &clock;
    e.version = &version;
    e.years.closing = closing;
    return e;
  }
};

constexpr VersionInfo kWindows7{2, 6, 1};

// The callback is attached after the constructor's load, so the second load_form shows that
// loading signals a change. The captions match what the first load set.
TEST(LoadStep, SetsCaptionYearsAndSource) {
  bool changed = false;
  Loaded l({2024, 3, 15, 10, 0, 0}, kWindows7);
  l.form.on_changed = [&] { changed = true; };
  load_form(l.form);
  EXPECT_TRUE(changed);
  EXPECT_EQ(l.form.caption, "Creazione nuovo anno Contabile e Magazzino by Zerbix");
  EXPECT_EQ(l.form.txtDbOld.caption, "2023");
  EXPECT_EQ(l.form.txtDbNew.caption, "2024");
  EXPECT_EQ(l.form.cmbSorgente_index, 0);
  EXPECT_EQ(l.form.cmbSorgente.caption, "LOCAL");
  // The load step records no event.
  EXPECT_EQ(l.form.events().size(), 0u);
}

// With closing year 2023 the new year is 2024. cmd is enabled at any moment inside 2024, and
// disabled at the last second of 2023, the first second of 2025, or any other year.
TEST(LoadStep, EnablesCmdOnlyWithinTheNewYear) {
  struct Case {
    LocalDateTime today;
    bool enabled;
  } cases[] = {
      {{2023, 12, 31, 23, 59, 59}, false},
      {{2024, 1, 1, 0, 0, 0}, true},
      {{2024, 2, 29, 12, 0, 0}, true},
      {{2024, 12, 31, 23, 59, 59}, true},  // the time of day plays no part
      {{2025, 1, 1, 0, 0, 0}, false},
      {{1999, 6, 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Loaded l(c.today, kWindows7);
    EXPECT_EQ(l.form.cmd.enabled, c.enabled)
        << c.today.day << "/" << c.today.month << "/" << c.today.year;
    EXPECT_TRUE(l.form.cmdChiudi.enabled);
  }
}

// With closing year 2030 the captions read 2030 and 2031, and the gate moves with them: a time in
// 2031 enables cmd and one in 2024 does not.
TEST(LoadStep, GateFollowsTheConfiguredYears) {
  Loaded inside({2031, 12, 31, 0, 0, 0}, kWindows7, 2030);
  EXPECT_EQ(inside.form.txtDbOld.caption, "2030");
  EXPECT_EQ(inside.form.txtDbNew.caption, "2031");
  EXPECT_TRUE(inside.form.cmd.enabled);
  Loaded outside({2024, 6, 1, 0, 0, 0}, kWindows7, 2030);
  EXPECT_FALSE(outside.form.cmd.enabled);
}

TEST(LoadStep, TestIsMadeOnceAtLoad) {
  Loaded l({2024, 12, 31, 23, 59, 59}, kWindows7);
  // Moving the clock into 2025 after the load leaves cmd enabled, because the year test is not
  // repeated.
  l.clock.set({2025, 1, 1, 0, 0, 1});
  EXPECT_TRUE(l.form.cmd.enabled);  // a window left open across midnight keeps it
}

// Years taken from the date are settled again before a run once the date
// has moved into another year; years given stay as given.
TEST(LoadStep, YearsFromTheDateAreSettledAgainAcrossTheEndOfAYear) {
  // Each pass builds its own clock and form. follow decides whether the years come from the date,
  // and so whether a change of year settles them again.
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "years from the date" : "years given");
    FixedClock clock({2024, 12, 31, 23, 59, 59});
    FixedVersionSource version(kWindows7, true);
    Environment e;
    e.clock = &clock;
    e.version = &version;
    e.years.closing = 2023;
    e.years_follow_date = follow;
    Form form(e);
    load_form(form);
    // The same year as at load: the call returns false and nothing changes.
    EXPECT_FALSE(settle_years_again(form));  // the same year: nothing to settle

    clock.set({2025, 1, 1, 0, 0, 1});
    int changes = 0;
    form.on_changed = [&] { ++changes; };
    // Once the clock passes from 2024 into 2025, years that follow the date become closing 2024
    // and new 2025, with one on_changed call. Given years stay 2023 and 2024 and signal nothing.
    EXPECT_EQ(settle_years_again(form), follow);
    EXPECT_EQ(form.env().years.closing, follow ? 2024 : 2023);
    EXPECT_EQ(form.txtDbOld.caption, follow ? "2024" : "2023");
    EXPECT_EQ(form.txtDbNew.caption, follow ? "2025" : "2024");
    EXPECT_EQ(form.context().years().next(), follow ? 2025 : 2024);
    EXPECT_EQ(changes, follow ? 1 : 0);
    // cmd stays enabled either way: given years keep the load's result, and followed years make
    // 2025 the new year.
    EXPECT_TRUE(form.cmd.enabled);  // the load step's test, made once, or made again
    // A second call within the same year finds nothing to settle.
    EXPECT_FALSE(settle_years_again(form));
  }
}

// Platform 2 with major 6 gives "Program files" for minors 0, 1 and 2. Another major, another
// platform, or a failed probe falls back to "Programmi".
TEST(LoadStep, NamesTheProgramsFolderFromTheVersionProbe) {
  struct Case {
    VersionInfo v;
    bool ok;
    const char* folder;
  } cases[] = {
      {{2, 6, 1}, true, "Program files"},  // Windows 7
      {{2, 6, 0}, true, "Program files"},  // Vista
      {{2, 6, 2}, true, "Program files"},  // what current Windows answers
      {{2, 5, 1}, true, "Programmi"},      // XP
      {{2, 10, 0}, true, "Programmi"},     // unnamed
      {{3, 6, 1}, true, "Programmi"},      // "Failed"
      {{2, 6, 1}, false, "Programmi"},     // the call fails: "Windows 3.x"
  };
  // Every case uses the same day and closing year; only the version and whether the probe succeeds
  // change.
  for (const Case& c : cases) {
    Loaded l({2024, 5, 5, 0, 0, 0}, c.v, 2023, c.ok);
    EXPECT_EQ(l.form.CartellaProgrammi, c.folder)
        << c.v.platform_id << " " << c.v.major << "." << c.v.minor << " ok=" << c.ok;
  }
}

}  // namespace
}  // namespace riapri::window
