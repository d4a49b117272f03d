#include <gtest/gtest.h>

#include <filesystem>

#include "cli/command_line.h"
#include "gui/box_driver.h"
#include "gui/window_main.h"
#include "support/temp_dir.h"

namespace riapri::gui {
namespace {

TEST(StartFailure, UnreadableSettingsAreShownInABoxWithTheWayOut) {
  riapri::test::TempDir dir;
  cli::CommandLine line;
  line.config = dir.path();  // a folder where the settings file should be
  riapri::test::BoxDriver boxes;
  EXPECT_EQ(window_main(line), 2);
  ASSERT_EQ(boxes.seen.size(), 1u);
  const auto& box = boxes.seen[0];
  EXPECT_EQ(box.title, "riapri");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_NE(box.text.find("riapri cannot start: "), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(dir.path().string()), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("riapri --config FILE"), std::string::npos) << box.text;
}

}  // namespace
}  // namespace riapri::gui
