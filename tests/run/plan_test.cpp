/*
 * Tests that the rollover plan and the run agree. The plan's free-space check sums the safety copy
 * of the data folder and the closing-year folders to be copied. A run on too small a disk stops
 * with the plan's reasons before touching anything. On a range of damaged installations, the run's
 * outcome matches what a dry-run plan predicted. plan_with drives a fixture through load and
 * settle_installation to build a plan, and Verdict puts plans and runs in the same terms.
 */
#include "run/plan.h"

#include <gtest/gtest.h>

#include "operation/size_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "run/installation.h"
#include "run/rollover.h"
#include "support/archive_sql.h"
#include "support/rollover_fixture.h"
#include "window/rollover_adapter.h"

namespace riapri::run {
namespace {

namespace stdfs = std::filesystem;

// Given as free space, this value leaves no room for a space stop.
constexpr std::uint64_t kPlenty = std::numeric_limits<std::uint64_t>::max();

// Sums the sizes of regular files under the folder at any depth; folders and other entries add
// nothing.
std::uint64_t folder_bytes(const stdfs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

// The plan of `f`'s installation with `free` bytes free on its disk.
Plan plan_with(test::RolloverFixture& f, std::uint64_t free) {
  // Free space is set on the fixture's host before the form is loaded, so the plan built from it
  // sees that figure.
  f.fs->faulty_host.free_space = free;
  window::Form& form = f.load();
  window::settle_installation(form);
  const operation::Context context = form.context();
  operation::SilentObserver observer;
  return plan_rollover(context, observer);
}

std::vector<std::string> stop_texts(const Plan& plan) {
  std::vector<std::string> texts;
  for (const Stop& stop : plan.stops) texts.push_back(stop.text);
  return texts;
}

// True when any stop is of kind Space, whatever other stops the plan holds.
bool stops_for_space(const Plan& plan) {
  return std::any_of(plan.stops.begin(), plan.stops.end(),
                     [](const Stop& s) { return s.kind == StopKind::Space; });
}

// The copies need the safety copy of the data folder plus each closing-year
// folder the run copies; a company passed over for its new-year work needs
// none.
TEST(Plan, FreeSpaceMustHoldTheSafetyCopyAndTheCopiedYears) {
  test::RolloverFixture f;
  const Plan all = plan_with(f, kPlenty);
  ASSERT_EQ(all.companies.size(), 2u);
  EXPECT_TRUE(all.stops.empty());
  // Three parent_path steps lead from a year folder up to the data folder, whose whole size is the
  // safety copy.
  EXPECT_EQ(all.safety_copy_bytes,
            folder_bytes(f.year_folder(1, 2023).parent_path().parent_path().parent_path()));
  EXPECT_EQ(all.new_year_bytes,
            folder_bytes(f.year_folder(1, 2023)) + folder_bytes(f.year_folder(3, 2023)));
  // needed is the exact threshold: free space equal to it passes, and one byte less stops.
  const std::uint64_t needed = all.safety_copy_bytes + all.new_year_bytes;

  EXPECT_FALSE(stops_for_space(plan_with(f, needed)));
  const Plan short_by_one = plan_with(f, needed - 1);
  ASSERT_TRUE(stops_for_space(short_by_one));
  // Sizes in the message go through size_text, and the shortfall is stated; with needed - 1 free,
  // it reads "1 byte short".
  EXPECT_EQ(short_by_one.stops.back().text,
            "not enough free space for the copies: " + operation::size_text(needed) + " needed, " +
                operation::size_text(needed - 1) + " free (1 byte short)");
  // The raw decimal byte count of needed must not appear, only its formatted size.
  EXPECT_EQ(short_by_one.stops.back().text.find(std::to_string(needed)), std::string::npos);

  // Company 3's new-year archive holds work: it is passed over, not copied.
  stdfs::copy(f.year_folder(3, 2023), f.year_folder(3, 2024), stdfs::copy_options::recursive);
  test::ArchiveSql(f.archive(3, 2024))
      .exec("INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (990001, 'NEW')");
  const Plan skipped = plan_with(f, kPlenty);
  ASSERT_EQ(skipped.companies.size(), 2u);
  EXPECT_EQ(skipped.companies[1].state, NewYearState::HoldsWork);
  EXPECT_EQ(skipped.companies[1].pass_over, PassOver::NewYearHoldsWork);
  // With company 3 passed over, only company 1's closing year counts toward the new-year bytes.
  EXPECT_EQ(skipped.new_year_bytes, folder_bytes(f.year_folder(1, 2023)));
}

// A disk one byte too small for the copies: the run stops for the reason
// the plan gives, before it copies or changes anything.
TEST(Plan, TheRunStopsForTooLittleSpaceAsThePlanSays) {
  test::RolloverFixture f;
  const Plan roomy = plan_with(f, kPlenty);
  const std::uint64_t needed = roomy.safety_copy_bytes + roomy.new_year_bytes;
  const Plan tight = plan_with(f, needed - 1);
  ASSERT_TRUE(stops_for_space(tight));
  // The movement count is taken before the run, so any change the run made to the closing-year
  // archive would show.
  const std::string before =
      test::ArchiveSql(f.archive(1, 2023)).text("SELECT count(*) FROM MOV_MAG");

  window::Form& form = f.load();
  const Rollover run = window::run_rollover(form, f.shell);
  EXPECT_EQ(run.outcome, Outcome::Stopped);
  EXPECT_EQ(run.stops, stop_texts(tight));
  // A stopped run made no safety copy, reopened no company, created no 2024 folder and left the
  // archive's rows as they were.
  EXPECT_TRUE(run.files.safety_copy.empty());
  EXPECT_TRUE(run.opened.empty());
  EXPECT_FALSE(stdfs::exists(f.year_folder(1, 2024)));
  EXPECT_EQ(test::ArchiveSql(f.archive(1, 2023)).text("SELECT count(*) FROM MOV_MAG"), before);
}

// What a plan says the run will do, and what a run did, in the same terms.
struct Verdict {
  // Stops are compared as texts and reopened companies by number, so plans and runs can be
  // compared directly.
  std::vector<std::string> stops;
  std::vector<int> reopened;
  std::vector<std::string> passed_over;  // "n: reason"

  // The defaulted equality compares all three fields; the operator<< below lets gtest print both
  // sides of a mismatch.
  bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& v) {
  out << "stops {";
  for (const auto& s : v.stops) out << s << "; ";
  out << "} reopened {";
  for (int n : v.reopened) out << n << " ";
  out << "} passed over {";
  for (const auto& p : v.passed_over) out << p << "; ";
  return out << "}";
}

// A plan with stops predicts only those stops, since the run then reopens and passes over nothing.
// Otherwise each company, in plan order, is either reopened or passed over with its reason.
Verdict predicted(const Plan& plan) {
  Verdict v;
  v.stops = stop_texts(plan);
  if (!v.stops.empty()) return v;
  for (const CompanyPlan& c : plan.companies) {
    if (c.reopened()) {
      v.reopened.push_back(c.number);
    } else {
      v.passed_over.push_back(std::to_string(c.number) + ": " + c.reason);
    }
  }
  return v;
}

// A run with stops, or without a plan, reports only its stops. Otherwise reopened comes from the
// run's opened list in its own order, and passed over from the plan companies the run did not
// reopen.
Verdict done(const Rollover& r) {
  Verdict v;
  v.stops = r.stops;
  if (!v.stops.empty() || !r.plan) return v;
  v.reopened = r.opened;
  for (const CompanyPlan& c : r.plan->companies) {
    if (!c.reopened()) v.passed_over.push_back(std::to_string(c.number) + ": " + c.reason);
  }
  return v;
}

void write_file(const stdfs::path& file, const std::string& bytes) {
  // A binary, truncating write leaves exactly the given bytes, so an empty string makes an empty
  // file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Case {
  const char* name;
  std::function<void(test::RolloverFixture&)> make;
  Outcome outcome;
};

// The dry run's verdict and reasons are what the run then does, on
// installations where they used to disagree.
TEST(Plan, TheRunDoesWhatTheDryRunSays) {
  // Each case damages a fresh fixture in one way and names the outcome the run must reach.
  const Case cases[] = {
      {"sound", [](test::RolloverFixture&) {}, Outcome::Done},
      {"stale lock file beside a closing-year archive",
       [](test::RolloverFixture& f) { write_file(f.year_folder(1, 2023) / "DATI.LDB", "x"); },
       Outcome::Done},
      {"unreadable closing-year archive",
       [](test::RolloverFixture& f) { write_file(f.archive(1, 2023), "not a database at all"); },
       Outcome::DoneWithErrors},
      {"empty closing-year archive",
       [](test::RolloverFixture& f) { write_file(f.archive(3, 2023), ""); },
       Outcome::DoneWithErrors},
      {"installation lock file is a link",
       [](test::RolloverFixture& f) {
         // Three steps up from a year folder reach the data folder, and the lock file is put
         // beside it in its parent.
         const stdfs::path data = f.year_folder(1, 2023).parent_path().parent_path().parent_path();
         stdfs::create_symlink(f.dir.path() / "elsewhere", data.parent_path() / "riapri.lock");
       },
       Outcome::Stopped},
      {"work folder is a file",
       [](test::RolloverFixture& f) {
         const stdfs::path data = f.year_folder(1, 2023).parent_path().parent_path().parent_path();
         // A plain file named Tmp takes the place of the work folder.
         write_file(data / "Tmp", "");
       },
       Outcome::Stopped},
      {"new-year work",
       [](test::RolloverFixture& f) {
         stdfs::copy(f.year_folder(3, 2023), f.year_folder(3, 2024),
                     stdfs::copy_options::recursive);
         test::ArchiveSql(f.archive(3, 2024))
             .exec("UPDATE CONTATORI SET Progr_mov_cont = Progr_mov_cont + 1");
       },
       Outcome::DoneWithErrors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RolloverFixture f;
    c.make(f);
    // The plan is made with ample space, so space never adds a stop, and the run then loads the
    // same damaged fixture.
    const Verdict said = predicted(plan_with(f, kPlenty));
    window::Form& form = f.load();
    const Rollover run = window::run_rollover(form, f.shell);
    EXPECT_EQ(run.outcome, c.outcome);
    EXPECT_EQ(done(run), said);
    // A stopped case must have been foreseen by the plan and must leave no safety copy.
    if (c.outcome == Outcome::Stopped) {
      EXPECT_FALSE(said.stops.empty());
      EXPECT_TRUE(run.files.safety_copy.empty());
    }
  }
}

}  // namespace
}  // namespace riapri::run
