/*
 * Tests how Settings gathers the Jet credentials and the drive map from a key = value file, from
 * the environment and from a default file, and how it refuses bad input. Tests build files in a
 * TempDir through write() and set or clear variables with ScopedEnv. They call read_file,
 * read_environment, load or default_file against the machine host, or against a FaultyHost that
 * makes file reads fail. Error checks search the description or what() of platform::Error for the
 * file path and the faulty line, and check that secret values never show. The last test turns the
 * drive list into a path map.
 */
#include "layout/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/os/error.h"
#include "support/faulty_host.h"
#include "support/scoped_env.h"
#include "support/scoped_language.h"
#include "support/temp_dir.h"

namespace riapri::layout {
namespace {

using test::ScopedEnv;

// Clears every variable the settings read.
struct CleanEnv {
  ScopedEnv user{"RIAPRI_JET_USER", nullptr};
  ScopedEnv password{"RIAPRI_JET_PASSWORD", nullptr};
  ScopedEnv drives{"RIAPRI_DRIVES", nullptr};
  // Without clearing RIAPRI_DEFAULT_CONFIG, a value left in the shell running the tests would
  // change which default file load() and default_file() pick.
  ScopedEnv defaults{"RIAPRI_DEFAULT_CONFIG", nullptr};
};

// The stream is a temporary, so it is flushed and closed before the path is returned and read_file
// sees the whole text; a second call with the same name replaces the file.
std::filesystem::path write(const test::TempDir& dir, const std::string& name,
                            const std::string& text) {
  const auto p = dir.path() / name;
  std::ofstream(p) << text;
  return p;
}

// One file covers the parser's cases: a byte-order mark before a comment, a blank line, spaces
// around keys and values, values holding '=' and '#', a CRLF line end, a share name, and drive
// letters with or without a colon and in either case.
TEST(Settings, ReadsKeysCommentsAndDrives) {
  test::TempDir dir;
  Settings s;
  s.read_file(test::machine_host(), write(dir, "a.conf",
                                          "\xEF\xBB\xBF# comment after a byte-order mark\n"
                                          "\n"
                                          "  jet_user =  Mario Rossi  \n"
                                          "jet_password=a=b#c\n"
                                          "drive.c = /srv/c\n"
                                          "drive.D: = /srv/d dir\r\n"
                                          "drive.\\\\server\\share = /srv/share\n"
                                          "drive.C = /srv/c2\n"));
  // Only the outer spaces are trimmed; the one between the two words stays.
  EXPECT_EQ(s.jet_user, "Mario Rossi");
  EXPECT_EQ(s.jet_password, "a=b#c");  // only whole lines are comments
  // drive.c and drive.C name one drive, so the later line replaces the value in place: three
  // entries, not four, and C: keeps the first position.
  ASSERT_EQ(s.drives.size(), 3u);
  EXPECT_EQ(s.drives[0], (std::pair<std::string, std::string>{"C:", "/srv/c2"}));
  // The trailing \r of the CRLF line is dropped, and "D:" keeps its single colon rather than
  // gaining a second one.
  EXPECT_EQ(s.drives[1], (std::pair<std::string, std::string>{"D:", "/srv/d dir"}));
  // A share name is kept as written, with no colon added.
  EXPECT_EQ(s.drives[2], (std::pair<std::string, std::string>{"\\\\server\\share", "/srv/share"}));
}

TEST(Settings, MalformedLinesNameFileAndLineButNeverTheValue) {
  struct Case {
    const char* text;
    const char* says;
  };
  // Faults in order: a line with no '=', an unknown key counted past a comment and a blank line, a
  // two-letter drive, a server with no share, an empty value, an empty key, and two lines whose
  // value text ends up as or inside the key.
  const Case cases[] = {
      {"jet_user = a\njet_password secret-value-1\n", "line 2"},
      {"# c\n\nbogus = secret-value-1\n", "line 3: unknown key \"bogus\""},
      {"drive.CD = secret-value-1\n", "line 1"},
      {"drive.\\\\server = secret-value-1\n", "line 1"},
      {"drive.E =\n", "line 1"},
      {" = secret-value-1\n", "line 1"},
      // A password whose own text holds '=', its key forgotten.
      {"# c\nsecret-value-1=tail\n", "line 2: unknown key"},
      {"jet_pasword secret-value-1 = x\n", "line 1: unknown key"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Each case rewrites the same file, so the path searched for in the message stays the same.
    const auto file = write(dir, "bad.conf", c.text);
    Settings s;
    try {
      s.read_file(test::machine_host(), file);
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      const std::string d = e.description();
      EXPECT_NE(d.find(file.string()), std::string::npos) << d;
      EXPECT_NE(d.find(c.says), std::string::npos) << d;
      // The secret must stay out even when it sits where the key is expected.
      EXPECT_EQ(d.find("secret-value-1"), std::string::npos) << d;
    }
  }
}

// Under an Italian locale the faults in a settings file are told in Italian,
// the password kept out as in English.
TEST(Settings, FaultsInTheFileAreToldInTheUsersLanguage) {
  // Messages are built in the locale set here; ScopedLanguage restores the earlier one when the
  // test ends.
  test::ScopedLanguage language("it_IT.UTF-8");
  test::TempDir dir;
  struct Case {
    const char* text;
    mode_t mode;
    const char* says;
  };
  // The first two are parse faults; the third is a sound file refused only because its mode lets
  // others write it while it holds jet_password.
  const Case cases[] = {
      {"# c\n\nbogus = secret-value-1\n", 0600, "\", riga 3: chiave sconosciuta \"bogus\""},
      {"jet_password secret-value-1\n", 0600, "\", riga 1: atteso chiave = valore"},
      {"jet_password = secret-value-1\n", 0666,
       "\" contiene la password Jet ma altri possono modificarlo (permessi 0666): rifiutato"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto file = write(dir, "it" + std::to_string(i++) + ".conf", c.text);
    // The mode is set explicitly so that the umask cannot decide the outcome; 0600 keeps the
    // permission check quiet, leaving the parse fault as the reported error.
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    Settings s;
    try {
      s.read_file(test::machine_host(), file);
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      const std::string d = e.description();
      // The fixed phrase, the quoted path and the case's tail are matched as one string, so the
      // whole shape of the message is checked, not just its parts.
      EXPECT_NE(d.find("file di impostazioni \"" + file.string() + c.says), std::string::npos) << d;
      EXPECT_EQ(d.find("secret-value-1"), std::string::npos) << d;
    }
  }
}

TEST(Settings, MissingFileIsAnError) {
  test::TempDir dir;
  Settings s;
  // A missing file is an error, not an empty set of settings.
  EXPECT_THROW(s.read_file(test::machine_host(), dir.path() / "none.conf"), platform::Error);
}

TEST(Settings, PrecedenceDefaultThenFileThenEnvironment) {
  CleanEnv clean;
  test::TempDir dir;
  const auto defaults = write(dir, "default.conf",
                              "jet_user = from-default\njet_password = pw-default\n"
                              "drive.C = /default/c\ndrive.D = /default/d\n");
  const auto given = write(dir, "given.conf", "jet_password = pw-file\ndrive.D = /file/d\n");
  ScopedEnv d("RIAPRI_DEFAULT_CONFIG", defaults.c_str());

  // With no file given, only the default file counts: both credentials come from it.
  Settings only_default = Settings::load(test::machine_host(), std::nullopt);
  EXPECT_EQ(only_default.jet_user, "from-default");
  EXPECT_EQ(only_default.jet_password, "pw-default");

  // The given file overrides the password and drive D, while jet_user still comes from the
  // default; D is replaced at index 1 rather than appended.
  Settings with_file = Settings::load(test::machine_host(), given);
  EXPECT_EQ(with_file.jet_user, "from-default");
  EXPECT_EQ(with_file.jet_password, "pw-file");
  ASSERT_EQ(with_file.drives.size(), 2u);
  EXPECT_EQ(with_file.drives[1].second, "/file/d");

  ScopedEnv u("RIAPRI_JET_USER", "from-env");
  // An empty value still counts as set and overrides the file's password.
  ScopedEnv p("RIAPRI_JET_PASSWORD", "");
  // Entries are split on ';', a space after the separator is trimmed, a lower-case letter without
  // a colon becomes "C:", and a share name is taken as written.
  ScopedEnv m("RIAPRI_DRIVES", "c=/env/c; E:=/env/e;\\\\srv\\sh=/env/sh");
  Settings all = Settings::load(test::machine_host(), given);
  EXPECT_EQ(all.jet_user, "from-env");
  EXPECT_EQ(all.jet_password, "");  // set, though empty: it still overrides
  const std::vector<std::pair<std::string, std::string>> drives = {
      {"C:", "/env/c"}, {"D:", "/file/d"}, {"E:", "/env/e"}, {"\\\\srv\\sh", "/env/sh"}};
  // The environment replaces C in place, D keeps the file's value, and the new E: and share are
  // appended in the order the variable gives them.
  EXPECT_EQ(all.drives, drives);
}

// A settings file the host cannot read is refused, saying how, though the
// disk holds a sound one.
TEST(Settings, AFileTheHostCannotReadIsRefused) {
  CleanEnv clean;
  test::TempDir dir;
  const auto file = write(dir, "a.conf", "jet_user = u\n");
  test::FaultyHost host(test::machine_host());
  using Failure = platform::fs::FileText::Failure;
  // Each kind of read failure maps to its own error number and phrase; every message must also
  // name the file.
  const struct {
    Failure failure;
    long number;
    const char* said;
  } cases[] = {
      {Failure::CannotOpen, platform::err::kFileNotFound, "cannot read the settings file"},
      {Failure::NotAFile, platform::err::kPathFileAccess, "is not a regular file"},
      {Failure::CannotRead, platform::err::kPathFileAccess, "cannot read the settings file"},
      {Failure::TooLarge, platform::err::kPathFileAccess, "is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // Set before each read, so a single host fails in turn in each of the four ways.
    host.read_failure = c.failure;
    Settings s;
    try {
      s.read_file(host, file);
      ADD_FAILURE() << "read";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    // A failed read leaves the settings untouched.
    EXPECT_EQ(s.jet_user, "");
  }
  // With the failure cleared, the same host and file read normally, which shows that the earlier
  // refusals came only from the injected failures.
  host.read_failure.reset();
  Settings s;
  s.read_file(host, file);
  EXPECT_EQ(s.jet_user, "u");
}

TEST(Settings, MalformedDriveEnvironmentIsAnError) {
  CleanEnv clean;
  // In order: no '=', an empty path, an empty drive, two letters, and a good entry followed by one
  // with no '='.
  for (const char* text : {"C", "C=", "=/x", "CC=/x", "C=/x;Q"}) {
    SCOPED_TRACE(text);
    ScopedEnv m("RIAPRI_DRIVES", text);
    Settings s;
    EXPECT_THROW(s.read_environment(), platform::Error);
  }
}

TEST(Settings, NamedDefaultFileMustExist) {
  CleanEnv clean;
  test::TempDir dir;
  ScopedEnv d("RIAPRI_DEFAULT_CONFIG", (dir.path() / "missing.conf").c_str());
  // default_file returns the named path without checking that it exists; load() is where the
  // missing file throws.
  EXPECT_EQ(Settings::default_file(test::machine_host()), dir.path() / "missing.conf");
  EXPECT_THROW(Settings::load(test::machine_host(), std::nullopt), platform::Error);
}

TEST(Settings, ShippedDefaultFileGivesTheCredentials) {
  CleanEnv clean;
  // RIAPRI_SOURCE_DIR comes from the build, so this reads the configuration kept in the source
  // tree.
  const auto shipped = std::filesystem::path(RIAPRI_SOURCE_DIR) / "config" / "riapri.conf";
  ScopedEnv d("RIAPRI_DEFAULT_CONFIG", shipped.c_str());
  const auto file = Settings::default_file(test::machine_host());
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  const Settings s = Settings::load(test::machine_host(), std::nullopt);
  // Compared without printing: the values are secrets.
  EXPECT_TRUE(!s.jet_user.empty() && !s.jet_password.empty());
  // The shipped file sets no drives, leaving the path map to its default.
  EXPECT_TRUE(s.drives.empty());
}

// The program never reads the tree it was built from, which may be anyone's
// to write: without a file beside it and none named, it says so.
TEST(Settings, NoDefaultFileOutsideTheProgramsOwnPlaces) {
  CleanEnv clean;
  // With nothing named and nothing beside the program, default_file returns an empty path rather
  // than a guessed one.
  EXPECT_EQ(Settings::default_file(test::machine_host()), std::filesystem::path());
  try {
    Settings::load(test::machine_host(), std::nullopt);
    ADD_FAILURE() << "loaded settings from nowhere";
  } catch (const platform::Error& e) {
    EXPECT_NE(std::string(e.what()).find("no settings file"), std::string::npos) << e.what();
  }
  // Credentials from the environment alone are enough.
  ScopedEnv user("RIAPRI_JET_USER", "u");
  ScopedEnv password("RIAPRI_JET_PASSWORD", "p");
  // Both credentials set in the environment let load() succeed with no file at all.
  EXPECT_NO_THROW(Settings::load(test::machine_host(), std::nullopt));
}

// A file that holds the password and that others may change is refused;
// one without the password is not looked at.
TEST(Settings, PasswordFileOthersMayWriteIsRefused) {
  struct Case {
    const char* text;
    mode_t mode;
    uid_t owner;  // 0: left as made (the user running the test)
    bool refused;
  };
  const uid_t stranger = 4242;
  // Giving a file to another user needs root, so the cases with an owner are skipped otherwise.
  const bool can_chown = geteuid() == 0;
  // 0644 passes because others can only read; 0664 and 0646 fail on group or world write; a
  // password file owned by someone else fails even at 0644; files without jet_password pass
  // whatever their mode or owner.
  const Case cases[] = {
      {"jet_password = x\n", 0600, 0, false},       {"jet_password = x\n", 0644, 0, false},
      {"jet_password = x\n", 0664, 0, true},        {"jet_password = x\n", 0646, 0, true},
      {"jet_password = x\n", 0644, stranger, true}, {"jet_user = u\n", 0666, 0, false},
      {"jet_user = u\n", 0644, stranger, false},
  };
  test::TempDir dir;
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << i << " mode " << std::oct << c.mode);
    const auto file = write(dir, "s" + std::to_string(i++) + ".conf", c.text);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.owner != 0) {
      if (!can_chown) continue;
      // A group of -1 asks chown to leave the group as it is.
      ASSERT_EQ(chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    Settings s;
    if (c.refused) {
      try {
        s.read_file(test::machine_host(), file);
        ADD_FAILURE() << "accepted";
      } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::err::kPermissionDenied);
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        // The value line must not leak into the message.
        EXPECT_EQ(std::string(e.what()).find("= x"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(s.read_file(test::machine_host(), file));
    }
  }
}

TEST(Settings, DrivesEnvironmentEscapesSemicolons) {
  CleanEnv clean;
  // "\;" is a literal semicolon, so C's path ends in "b;" and the next bare ';' ends the entry; a
  // backslash before anything else is kept as it is.
  ScopedEnv m("RIAPRI_DRIVES", "C=/srv/a\\;b\\;;D=/srv/d;\\\\srv\\sh=/srv/x\\y");
  Settings s;
  s.read_environment();
  ASSERT_EQ(s.drives.size(), 3u);
  EXPECT_EQ(s.drives[0], (std::pair<std::string, std::string>{"C:", "/srv/a;b;"}));
  EXPECT_EQ(s.drives[1], (std::pair<std::string, std::string>{"D:", "/srv/d"}));
  EXPECT_EQ(s.drives[2], (std::pair<std::string, std::string>{"\\\\srv\\sh", "/srv/x\\y"}));
}

TEST(Settings, PathMapPutsConfiguredDrivesOverTheDefault) {
  test::TempDir dir;
  ScopedEnv wine("WINEPREFIX", (dir.path() / "wine").c_str());
  Settings s;
  // With no drives set, C: maps to drive_c under WINEPREFIX.
  EXPECT_EQ(s.path_map().to_host("C:\\x"), dir.path() / "wine" / "drive_c" / "x");
  s.drives = {{"C:", (dir.path() / "c").string()}, {"\\\\srv\\sh", (dir.path() / "sh").string()}};
  const auto map = s.path_map();
  // Drive letters match in either case.
  EXPECT_EQ(map.to_host("c:\\Programmi\\x"), dir.path() / "c" / "Programmi" / "x");
  // The server part of a share name matches in either case.
  EXPECT_EQ(map.to_host("\\\\SRV\\sh\\dati"), dir.path() / "sh" / "dati");
  // Once drives are set, a letter not among them has no mapping and throws.
  EXPECT_THROW(map.to_host("D:\\x"), platform::Error);
}

}  // namespace
}  // namespace riapri::layout
