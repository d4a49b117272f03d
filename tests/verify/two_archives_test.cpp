#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "accounting/open_items.h"
#include "archive/initialisation.h"
#include "support/carry_fixture.h"
#include "verify/verification.h"

// The verification on a company's two archives written directly: a
// closing-year archive, and its copy initialised (and carried into) by the
// operations themselves, then altered by hand.
namespace riapri::verify {
namespace {

using test::CarryFixture;

class TwoArchives : public ::testing::Test {
 protected:
  // The new-year archive initialised, as a run leaves it.
  void initialise() {
    test::Recorder<> observer;
    ASSERT_TRUE(archive::initialise_new_year(f_.context(), 1, observer));
  }
  // The open items carried into it.
  void carry_open_items() {
    test::MovementRecorder observer;
    const auto result = accounting::carry_open_items(f_.context(), 1, false, observer);
    ASSERT_EQ(result.outcome, accounting::OpenItemsOutcome::Done);
    ASSERT_GT(result.carried, 1);
  }
  CompanyCheck check() { return verify_companies(f_.context(), {1}).companies.at(0); }
  std::vector<std::string> failing() {
    std::vector<std::string> names;
    const CompanyCheck c = check();
    EXPECT_EQ(c.error, "");
    for (const auto& each : c.checks) {
      if (!each.ok) names.push_back(each.name + ": " + each.detail);
    }
    return names;
  }
  std::string work() { return new_year_work(f_.context(), 1, true); }
  static std::string bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void put_back(const std::string& good) {
    std::ofstream(f_.new_archive(), std::ios::binary | std::ios::trunc) << good;
  }

  CarryFixture f_;
};

TEST_F(TwoArchives, AnInitialisedArchiveWithItsItemsCarriedHoldsEveryCheckEvenAfterAVacuum) {
  initialise();
  carry_open_items();
  EXPECT_EQ(failing(), std::vector<std::string>{});
  // A VACUUM renumbers the rows left after the purge; the rows are the same.
  test::ArchiveSql(f_.new_archive()).exec("VACUUM");
  EXPECT_EQ(failing(), std::vector<std::string>{});
}

// Each alteration fails the check that covers it, which names what differs.
TEST_F(TwoArchives, WhatTheStrongerChecksCatch) {
  initialise();
  carry_open_items();
  struct Case {
    const char* alteration;
    const char* failing;  // the first failing check and its detail, in part
  };
  const Case cases[] = {
      {"drop table MOV_IVA", "schema: table MOV_IVA is missing or changed"},
      {"update CONTATORI set Progr_Fatture = null", "counters: Progr_Fatture is Null, expected 0"},
      {"insert into CONTATORI select * from CONTATORI",
       "counters: CONTATORI has 2 rows, 1 in the closing year"},
      {"create trigger riapri_added after insert on ANAG_ART begin select 1; end",
       "schema: trigger riapri_added is not in the closing year"},
      // Two carried items swap their accounts: count and total still match.
      {"update MOV_CONT set CodCliFor = case rowid when (select max(rowid) from MOV_CONT) then "
       "(select CodCliFor from MOV_CONT where rowid = (select max(rowid) - 1 from MOV_CONT)) else "
       "(select CodCliFor from MOV_CONT where rowid = (select max(rowid) from MOV_CONT)) end "
       "where rowid >= (select max(rowid) - 1 from MOV_CONT) and (select count(distinct "
       "CodCliFor) from MOV_CONT where rowid >= (select max(rowid) - 1 from MOV_CONT)) = 2",
       "open items: "},
      {"update MOV_CONT set Data_Mov_Cont = '2024-02-02' where rowid = (select max(rowid) from "
       "MOV_CONT)",
       "open items: "},
      {"update RIAPRI_RIPORTI set quanti = quanti + 1", "open items: RIAPRI_RIPORTI records"},
  };
  const std::string good = bytes(f_.new_archive());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alteration);
    test::ArchiveSql(f_.new_archive()).exec(c.alteration);
    const std::vector<std::string> failed = failing();
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.front().rfind(c.failing, 0), 0u) << failed.front();
    // Each case starts from the archive as the operations left it.
    put_back(good);
  }
}

TEST_F(TwoArchives, NewYearWorkIsAnyDifferenceFromTheCopyAndFromItsInitialisation) {
  EXPECT_EQ(work(), "");  // a plain copy
  initialise();
  EXPECT_EQ(work(), "");  // the initialisation of that copy
  const char* const alterations[] = {
      "insert into MOV_CONT(progr_mov_cont) values (999)",
      "update CONTATORI set Progr_mov_cont = Progr_mov_cont + 1",
      "insert into ANAG_ART(CodArt) values ('NUOVO')",
      "update AZIENDE set Ragione_Sociale1 = Ragione_Sociale1 || ' bis'",
      "insert into MOV_IVA(Progr_Mov_Iva) values (1)",
      "update CONTATORI set Progr_Fatture = 4",
      "create index riapri_added on MOV_CONT(CodCliFor collate binary)",
  };
  const std::string good = bytes(f_.new_archive());
  for (const char* alteration : alterations) {
    SCOPED_TRACE(alteration);
    test::ArchiveSql(f_.new_archive()).exec(alteration);
    EXPECT_NE(work(), "");
    put_back(good);
  }
  EXPECT_EQ(work(), "");
  carry_open_items();
  EXPECT_NE(work().find("RIAPRI_RIPORTI"), std::string::npos) << work();
}

}  // namespace
}  // namespace riapri::verify
