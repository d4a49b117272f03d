/*
 * Tests PathMap's translation of Windows drive and share paths into host paths under a temporary
 * tree. The fixture maps c: and one UNC share before each test. to_host is expected to match
 * existing components without regard to case, keep the given spelling from the first missing
 * component on, and resolve dots on the text. It must throw Error with a runtime error number for
 * unmapped prefixes, relative texts and ambiguous components. from_environment is checked against
 * WINEPREFIX and HOME.
 */
#include "platform/fs/path_map.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.folder("c/Programmi/Arvex/dati/Esercizi");
    tree_.write("c/Programmi/Arvex/dati/ArvexBase.mdb", "x");
    // Accented names check that case folding reaches beyond ASCII letters.
    tree_.folder("c/Società/Città");
    tree_.folder("share/Dati");
    map_.map("c:", tree_.root() / "c");
    // The literal reads as two backslashes, then server and share, mapped in mixed case so later
    // lookups show shares match in any case.
    map_.map("\\\\Server\\Arvex", tree_.root() / "share");
  }
  std::filesystem::path c(std::string_view rel) const { return tree_.root() / "c" / rel; }

  HostTree tree_;
  PathMap map_;
};

// Forward slashes, doubled separators and a trailing separator are all accepted, and "C:" with or
// without a backslash maps to the drive root.
TEST_F(PathMapTest, MapsDrivesAndSharesFindingExistingComponentsInAnyCase) {
  const struct {
    const char* windows;
    std::filesystem::path host;
  } cases[] = {
      {"C:\\Programmi\\Arvex\\dati", c("Programmi/Arvex/dati")},
      {"c:\\PROGRAMMI\\arvex\\DATI\\arvexbase.MDB", c("Programmi/Arvex/dati/ArvexBase.mdb")},
      {"C:/Programmi\\Arvex//dati/", c("Programmi/Arvex/dati")},
      {"C:\\", tree_.root() / "c"},
      {"C:", tree_.root() / "c"},
      // Accented capitals fold like plain letters.
      {"C:\\SOCIETÀ\\CITTÀ", c("Società/Città")},
      // Missing components keep the spelling given, and so does all after them.
      {"C:\\Programmi\\ARVEX\\dati\\Tmp\\Dati", c("Programmi/Arvex/dati/Tmp/Dati")},
      {"C:\\Nuova\\Programmi", c("Nuova/Programmi")},
      // Shares match without regard to case too.
      {"\\\\SERVER\\arvex\\dati", tree_.root() / "share/Dati"},
      {"//server/ARVEX/Dati/x", tree_.root() / "share/Dati/x"},
      // Dots are resolved on the text and never climb above the root.
      {"C:\\Programmi\\.\\Arvex\\..\\Arvex\\dati", c("Programmi/Arvex/dati")},
      {"C:\\..\\..\\etc\\passwd", c("etc/passwd")},
      {"C:\\Programmi\\..\\..\\..\\x", c("x")},
      {"\\\\server\\arvex\\..\\..\\x", tree_.root() / "share/x"},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(map_.to_host(tc.windows), tc.host) << tc.windows;
  }
}

// One Windows path names one host entry: where several host names match a
// component without regard to case, every spelling of it is refused, naming
// them, so that no two steps can land in different folders.
TEST_F(PathMapTest, RefusesAComponentThatMatchesSeveralHostNames) {
  // A second folder spelled Dati beside dati, and two files differing only in case, make those
  // components ambiguous.
  tree_.folder("c/Programmi/Arvex/Dati/Esercizi");
  tree_.write("c/Società/Città/a.mdb", "x");
  tree_.write("c/Società/Città/A.MDB", "x");
  for (const char* text : {"C:\\Programmi\\Arvex\\dati\\Esercizi", "C:\\Programmi\\Arvex\\Dati",
                           "c:\\programmi\\arvex\\DATI\\nuova", "C:\\Società\\Città\\a.mdb"}) {
    try {
      map_.to_host(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kPathFileAccess) << text;
      // Picks the two names the error must quote: the dati spellings for paths through that
      // folder, otherwise the two mdb spellings.
      const bool dati = std::string_view(text).find("rvex") != std::string_view::npos;
      for (const char* name : {dati ? "'Dati'" : "'A.MDB'", dati ? "'dati'" : "'a.mdb'"}) {
        EXPECT_NE(e.description().find(name), std::string::npos) << e.description();
      }
    }
  }
  // Paths that do not pass through the clash are not concerned.
  EXPECT_EQ(map_.to_host("C:\\programmi\\arvex"), c("Programmi/Arvex"));
  EXPECT_EQ(map_.to_host("C:\\Società\\CITTÀ"), c("Società/Città"));
}

TEST_F(PathMapTest, RejectsUnmappedDrivesAndRelativeTexts) {
  try {
    map_.to_host("D:\\dati");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDeviceUnavailable);
    EXPECT_NE(e.description().find("D:"), std::string::npos) << e.description();
  }
  try {
    map_.to_host("\\\\other\\share\\x");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kDeviceUnavailable);
    EXPECT_NE(e.description().find("\\\\other\\share"), std::string::npos) << e.description();
  }
  // Texts that are empty, relative, drive-relative, rooted without a drive, a share without a
  // name, a device namespace path or a non-letter drive are malformed. They give kPathNotFound,
  // unlike the well-formed unmapped prefixes above, which give kDeviceUnavailable.
  for (const char* text : {"", "dati\\x", "C:dati", "\\dati", "\\\\server", "\\\\server\\",
                           "\\\\.\\pipe\\x", "1:\\x"}) {
    try {
      map_.to_host(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kPathNotFound) << text;
    }
  }
}

// Remapping with other case and a trailing backslash replaces the earlier entries instead of
// adding, so the map keeps two.
TEST_F(PathMapTest, MappingAPrefixAgainReplacesIt) {
  map_.map("C:", tree_.root() / "share");
  map_.map("\\\\server\\ARVEX\\", tree_.root() / "c");
  EXPECT_EQ(map_.to_host("c:\\dati"), tree_.root() / "share/Dati");
  EXPECT_EQ(map_.to_host("\\\\server\\arvex\\programmi"), c("Programmi"));
  EXPECT_EQ(map_.entries().size(), 2u);
}

// from_environment uses WINEPREFIX's drive_c, else HOME's .wine/drive_c; both variables are saved
// first so later tests see the environment as before.
TEST(PathMapEnvironmentTest, UsesWinePrefixElseHome) {
  const char* old_prefix = std::getenv("WINEPREFIX");
  const std::string saved_prefix = old_prefix ? old_prefix : "";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";

  setenv("WINEPREFIX", "/opt/wine-arvex", 1);
  EXPECT_EQ(PathMap::from_environment().to_host("C:\\x\\y"),
            std::filesystem::path("/opt/wine-arvex/drive_c/x/y"));
  unsetenv("WINEPREFIX");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(PathMap::from_environment().to_host("c:\\x"),
            std::filesystem::path("/home/someone/.wine/drive_c/x"));

  setenv("HOME", saved_home.c_str(), 1);
  // WINEPREFIX is put back only if it was set; otherwise it stays unset from the earlier unsetenv.
  if (old_prefix) setenv("WINEPREFIX", saved_prefix.c_str(), 1);
}

}  // namespace
}  // namespace riapri::platform::fs
