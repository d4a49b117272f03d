/*
 * Tests windows_version_name and cartella_programmi against a FixedVersionSource that returns a
 * fixed platform, major and minor number, or fails. The table walks every row of the mapping,
 * including combinations that give an empty name and unknown platforms that give "Failed". In
 * every row the folder is "Program files" for Windows Vista or Windows 7 and "Programmi"
 * otherwise. The last test calls the two-string overload directly to show that it ignores letter
 * case but does depend on argument position.
 */
#include "layout/windows_version.h"

#include <gtest/gtest.h>

#include "support/fixed_version_source.h"

namespace riapri::layout {
namespace {

using platform::os::FixedVersionSource;
using platform::os::VersionInfo;

struct VersionCase {
  unsigned platform, major, minor;
  const char* name;
  const char* folder;
};

TEST(WindowsVersion, EveryRowOfTheMapping) {
  const VersionCase cases[] = {
      {0, 0, 0, "Windows 3.x", "Programmi"},
      {0, 6, 1, "Windows 3.x", "Programmi"},
      {1, 4, 0, "Windows 95", "Programmi"},
      {1, 9, 0, "Windows 95", "Programmi"},
      {1, 4, 10, "Windows 98 OSR2", "Programmi"},
      {1, 5, 10, "Windows 98", "Programmi"},
      {1, 4, 90, "Windows Millenium", "Programmi"},
      {1, 4, 3, "", "Programmi"},
      {2, 3, 51, "Windows NT 3.51", "Programmi"},
      {2, 4, 0, "Windows NT 4.0", "Programmi"},
      {2, 5, 0, "Windows 2000", "Programmi"},
      {2, 5, 1, "Windows XP", "Programmi"},
      {2, 5, 2, "Windows XP", "Programmi"},
      {2, 6, 0, "Windows Vista", "Program files"},
      {2, 6, 1, "Windows 7", "Program files"},
      {2, 6, 2, "Windows Vista", "Program files"},
      {2, 6, 3, "Windows Vista", "Program files"},
      {2, 10, 0, "", "Programmi"},
      {2, 2, 0, "", "Programmi"},
      {3, 6, 1, "Failed", "Programmi"},
      {7, 0, 0, "Failed", "Programmi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.platform << "/" << c.major << "." << c.minor);
    // Each case builds its own source, so no result carries over between rows.
    const FixedVersionSource source(VersionInfo{c.platform, c.major, c.minor});
    EXPECT_EQ(windows_version_name(source), c.name);
    EXPECT_EQ(cartella_programmi(source), c.folder);
  }
}

TEST(WindowsVersion, FailingCallReadsAsWindows3) {
  // The source answers nothing; the record keeps its zeroed fields.
  const FixedVersionSource failing(VersionInfo{2, 6, 1}, false);
  // The 2/6/1 given to the source is ignored once the call fails, so the result is the 0/0/0 row
  // rather than Windows 7.
  EXPECT_EQ(windows_version_name(failing), "Windows 3.x");
  EXPECT_EQ(cartella_programmi(failing), "Programmi");
}

TEST(WindowsVersion, ConsumerRuleComparesUpperCasedNamesByPosition) {
  EXPECT_EQ(cartella_programmi("windows vista", ""), "Program files");
  EXPECT_EQ(cartella_programmi("", "Windows 7"), "Program files");
  // Vista only counts as the first answer, 7 only as the second.
  EXPECT_EQ(cartella_programmi("Windows 7", "Windows Vista"), "Programmi");
  // A pair of other names gives the default.
  EXPECT_EQ(cartella_programmi("Windows XP", "Windows XP"), "Programmi");
}

}  // namespace
}  // namespace riapri::layout
