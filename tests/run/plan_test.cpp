#include "run/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

#include "run/installation.h"
#include "support/archive_sql.h"
#include "support/rollover_fixture.h"
#include "window/rollover_adapter.h"

namespace riapri::run {
namespace {

namespace stdfs = std::filesystem;

std::uint64_t folder_bytes(const stdfs::path& folder) {
  std::uint64_t total = 0;
  for (const auto& e : stdfs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) total += e.file_size();
  }
  return total;
}

Plan plan_with(test::RolloverFixture& f, std::uint64_t free) {
  window::Form& form = f.load();
  window::settle_installation(form);
  const operation::Context context = form.context();
  operation::SilentObserver observer;
  return plan_rollover(context, observer,
                       [free](const stdfs::path&) -> std::optional<std::uint64_t> { return free; });
}

bool stops_for_space(const Plan& plan) {
  return std::any_of(plan.stops.begin(), plan.stops.end(), [](const std::string& s) {
    return s.rfind("not enough free space for the copies: ", 0) == 0;
  });
}

// The copies need the safety copy of the data folder plus each closing-year
// folder the run copies; a company skipped for its new-year work needs none.
TEST(Plan, FreeSpaceMustHoldTheSafetyCopyAndTheCopiedYears) {
  test::RolloverFixture f;
  const Plan all = plan_with(f, std::numeric_limits<std::uint64_t>::max());
  ASSERT_EQ(all.companies.size(), 2u);
  EXPECT_TRUE(all.stops.empty());
  EXPECT_EQ(all.safety_copy_bytes,
            folder_bytes(f.year_folder(1, 2023).parent_path().parent_path().parent_path()));
  EXPECT_EQ(all.new_year_bytes,
            folder_bytes(f.year_folder(1, 2023)) + folder_bytes(f.year_folder(3, 2023)));
  const std::uint64_t needed = all.safety_copy_bytes + all.new_year_bytes;

  EXPECT_FALSE(stops_for_space(plan_with(f, needed)));
  const Plan short_by_one = plan_with(f, needed - 1);
  ASSERT_TRUE(stops_for_space(short_by_one));
  EXPECT_EQ(short_by_one.stops.back(),
            "not enough free space for the copies: " + std::to_string(needed) + " bytes needed, " +
                std::to_string(needed - 1) + " free");

  // Company 3's new-year archive holds work: it is skipped, not copied.
  stdfs::copy(f.year_folder(3, 2023), f.year_folder(3, 2024), stdfs::copy_options::recursive);
  test::ArchiveSql(f.archive(3, 2024))
      .exec("INSERT INTO MOV_MAG (Progr_Mov_Mag, CodArt) VALUES (990001, 'NEW')");
  const Plan skipped = plan_with(f, std::numeric_limits<std::uint64_t>::max());
  ASSERT_EQ(skipped.companies.size(), 2u);
  EXPECT_EQ(skipped.companies[1].state, NewYearState::HoldsWork);
  EXPECT_EQ(skipped.new_year_bytes, folder_bytes(f.year_folder(1, 2023)));
}

}  // namespace
}  // namespace riapri::run
