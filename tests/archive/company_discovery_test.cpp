/*
 * Checks how company discovery scans the installation's companies 1 to 10 for closing-year
 * archives. Each test builds an ArchiveFixture with a chosen company list and changes its folders
 * on disk. It then calls discover_companies with the fixture's context and observer. The checks
 * read the Companies result (found and troubled per company number, the archive paths indexed by
 * that number, count and failed) and the messages the scripted shell received.
 */
#include "archive/company_discovery.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "archive_fixture.h"
#include "layout/installation_layout.h"

namespace riapri::archive {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFixture;

// Default fixture options with only the company list replaced, so each test controls which
// Azienda_n folders are generated.
installation::Options companies(std::vector<int> list) {
  auto o = ArchiveFixture::default_options();
  o.companies = std::move(list);
  return o;
}

TEST(CompanyDiscovery, FindsTheClosingYearArchivesOfTheCompanies) {
  ArchiveFixture f(companies({3, 7}));

  const Companies found = discover_companies(f.context(), f.observer());

  // Every number from 1 to 10 is checked, covering empty slots as well as found ones; with {3, 7},
  // only slots 3 and 7 hold a path and the rest hold "".
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(found.found(n), n == 3 || n == 7);
    EXPECT_EQ(found.archives[static_cast<std::size_t>(n)],
              found.found(n) ? f.installation.percorso_base + "dati\\esercizi\\Azienda_" +
                                   std::to_string(n) + "\\2023\\dati.mdb"
                             : "");
  }
  EXPECT_EQ(found.count(), 2);
  EXPECT_FALSE(found.failed);
  EXPECT_TRUE(f.shell.messages.empty());
}

TEST(CompanyDiscovery, OnlyOrdinaryClosingYearArchivesCount) {
  ArchiveFixture f(companies({1, 3, 7}));
  // Company 1: the 2023 folder without its archive.
  fs::remove(f.archive(1, 2023));
  // Company 3: the archive hidden, as Samba marks it.
  const std::string hidden = "0x2";
  ASSERT_EQ(setxattr(f.archive(3, 2023).c_str(), "user.DOSATTRIB", hidden.data(), hidden.size(), 0),
            0);
  // Company 5: only a 2024 folder.
  const fs::path five = f.year_folder(7, 2023).parent_path().parent_path() / "Azienda_5" / "2024";
  fs::create_directories(five);
  fs::copy_file(f.archive(7, 2023), five / "dati.mdb");
  // Company 11 is never looked at.
  const fs::path eleven = five.parent_path().parent_path() / "Azienda_11" / "2023";
  fs::create_directories(eleven);
  fs::copy_file(f.archive(7, 2023), eleven / "dati.mdb");

  const Companies found = discover_companies(f.context(), f.observer());

  EXPECT_FALSE(found.found(1));
  EXPECT_FALSE(found.found(3));
  EXPECT_FALSE(found.found(5));
  EXPECT_TRUE(found.found(7));
  EXPECT_EQ(found.count(), 1);
}

TEST(CompanyDiscovery, NoArchiveFindsNone) {
  ArchiveFixture f(companies({4}));
  std::filesystem::remove(f.archive(4, 2023));
  const Companies found = discover_companies(f.context(), f.observer());
  EXPECT_EQ(found.count(), 0);
  EXPECT_FALSE(found.failed);
}

TEST(CompanyDiscovery, OneCompanysTroublePassesOverThatCompanyAlone) {
  ArchiveFixture f(companies({1, 3, 7}));
  // Names that differ only in case beside company 1's archive.
  fs::copy_file(f.archive(1, 2023), f.archive(1, 2023).parent_path() / "DATI.MDB");

  const Companies found = discover_companies(f.context(), f.observer());

  // The case clash marks only company 1 as troubled, records the clashing name in trouble[1] and
  // sets failed; companies 3 and 7 are still found, and exactly one message is shown.
  EXPECT_TRUE(found.failed);
  EXPECT_FALSE(found.found(1));
  EXPECT_TRUE(found.troubled(1));
  EXPECT_NE(found.trouble[1].find("DATI.MDB"), std::string::npos) << found.trouble[1];
  EXPECT_TRUE(found.found(3));
  EXPECT_TRUE(found.found(7));
  EXPECT_FALSE(found.troubled(3) || found.troubled(7));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find("CONTROLLO_AZIENDE"), std::string::npos);
}

TEST(CompanyDiscovery, FailureIsReportedInItsOwnMessage) {
  ArchiveFixture f(companies({1}));
  operation::Context context = f.context();
  context.installation.base = "Q:\\Nessuno\\";  // a drive that is not mapped

  const Companies found = discover_companies(context, f.observer());

  EXPECT_TRUE(found.failed);
  EXPECT_EQ(found.count(), 0);
  ASSERT_EQ(f.shell.messages.size(), 1u);
  // The message reads "Error …(…) in procedure CONTROLLO_AZIENDE of Form frmRiapri" and has no
  // icon and an empty title.
  EXPECT_NE(f.shell.messages[0].text.find(") in procedure CONTROLLO_AZIENDE of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[0].text.rfind("Error ", 0), 0u);
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::None);
  EXPECT_EQ(f.shell.messages[0].title, "");
}

}  // namespace
}  // namespace riapri::archive
