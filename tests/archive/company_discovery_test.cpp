#include "archive/company_discovery.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "archive_fixture.h"
#include "layout/installation_layout.h"

namespace riapri::archive {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFixture;

installation::Options companies(std::vector<int> list) {
  auto o = ArchiveFixture::default_options();
  o.companies = std::move(list);
  return o;
}

TEST(CompanyDiscovery, FillsTheSlotsOfTheCompaniesFound) {
  ArchiveFixture f(companies({3, 7}));
  auto& form = *f.form;

  EXPECT_TRUE(CONTROLLO_AZIENDE(form, f.shell));

  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    if (n == 3 || n == 7) {
      EXPECT_EQ(form.ElencoAziende[n], form.PercorsoBase + "dati\\esercizi\\Azienda_" +
                                           std::to_string(n) + "\\2023\\dati.mdb*ATTIVA");
      EXPECT_EQ(split_slot(form.ElencoAziende[n]).size(), 2u);
    } else {
      EXPECT_EQ(form.ElencoAziende[n], "");
    }
  }
  EXPECT_EQ(form.ContaAziende, 2);
  EXPECT_EQ(form.lblNumAzienda.caption, "2");
  EXPECT_TRUE(f.shell.messages.empty());

  // The count is never reset: a second scan adds to it.
  EXPECT_TRUE(CONTROLLO_AZIENDE(form, f.shell));
  EXPECT_EQ(form.lblNumAzienda.caption, "4");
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

  EXPECT_TRUE(CONTROLLO_AZIENDE(*f.form, f.shell));

  EXPECT_EQ(f.form->ElencoAziende[1], "");
  EXPECT_EQ(f.form->ElencoAziende[3], "");
  EXPECT_EQ(f.form->ElencoAziende[5], "");
  EXPECT_NE(f.form->ElencoAziende[7], "");
  EXPECT_EQ(f.form->lblNumAzienda.caption, "1");
}

TEST(CompanyDiscovery, NoArchiveShowsZero) {
  ArchiveFixture f(companies({4}));
  std::filesystem::remove(f.archive(4, 2023));
  EXPECT_TRUE(CONTROLLO_AZIENDE(*f.form, f.shell));
  EXPECT_EQ(f.form->ContaAziende, 0);
  EXPECT_EQ(f.form->lblNumAzienda.caption, "0");
}

TEST(CompanyDiscovery, FailureIsReportedAndTheCaptionKept) {
  ArchiveFixture f(companies({1}));
  f.form->PercorsoBase = "Q:\\Nessuno\\";  // a drive that is not mapped

  EXPECT_FALSE(CONTROLLO_AZIENDE(*f.form, f.shell));
  ASSERT_EQ(f.shell.messages.size(), 1u);
  EXPECT_NE(f.shell.messages[0].text.find(") in procedure CONTROLLO_AZIENDE of Form frmRiapri"),
            std::string::npos);
  EXPECT_EQ(f.shell.messages[0].text.rfind("Error ", 0), 0u);
  EXPECT_EQ(f.shell.messages[0].icon, window::Icon::None);
  EXPECT_EQ(f.shell.messages[0].title, "");
  EXPECT_EQ(f.form->lblNumAzienda.caption, "1");
}

TEST(CompanyDiscovery, SlotStates) {
  struct Case {
    const char* slot;
    bool active;
  } cases[] = {
      {"", false},
      {"C:\\a\\dati.mdb*ATTIVA", true},
      {"C:\\a\\dati.mdb*attiva", false},
      {"C:\\a\\dati.mdb", false},
      {"C:\\a\\dati.mdb*ATTIVA*X", true},
  };
  for (const auto& c : cases) EXPECT_EQ(slot_is_active(c.slot), c.active) << c.slot;
}

}  // namespace
}  // namespace riapri::archive
