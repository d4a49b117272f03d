/*
 * Tests window_main at start-up. Settings that cannot be read end the program with status 2 after
 * one Critical box. A window started as the menu starts it, given only the drive, shows the new
 * year, or tells in a box over the window that no installation was found. menu_window drives the
 * real event loop with a polling timer: it waits for a visible MainWindow, no open modal box and
 * the test's `ready` predicate, then calls `look` and clicks Chiudi, and the status window_main
 * returns is the test's result.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "gui/box_driver.h"
#include "gui/main_window.h"
#include "gui/window_main.h"
#include "support/fixed_clock.h"
#include "support/installation_fixture.h"
#include "support/temp_dir.h"

namespace riapri::gui {
namespace {

using fs_path = std::filesystem::path;

// The config path is a directory, so reading the settings fails. The box names that path and the
// reason, and offers no --config hint.
TEST(StartFailure, UnreadableSettingsAreShownInABoxWithTheWayOut) {
  riapri::test::TempDir dir;
  session::Options options;
  options.config = dir.path();  // a folder where the settings file should be
  riapri::test::BoxDriver boxes;
  EXPECT_EQ(window_main(options), 2);
  ASSERT_EQ(boxes.seen.size(), 1u);
  const auto& box = boxes.seen[0];
  EXPECT_EQ(box.title, "riapri");
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_NE(box.text.find("riapri cannot start: "), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(dir.path().string()), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("is not a file"), std::string::npos) << box.text;
  EXPECT_EQ(box.text.find("--config"), std::string::npos) << box.text;  // the menu gives none
}

// The window as the menu starts it: no option but the drive, a date of 2026
// on an installation whose closing year is 2025. Once the main window shows
// and `ready` holds, calls `look` with it, then closes it with Chiudi;
// returns the program's status.
int menu_window(riapri::test::InstallationFixture& installation, const fs_path& config,
                const std::function<bool()>& ready, const std::function<void(MainWindow&)>& look) {
  // Only the config file and drive C are set, as the menu passes them.
  session::Options options;
  options.config = config;
  options.drives = {{"C:", installation.drive_c().string()}};
  // The fixed clock in 2026, against a fixtures' closing year of 2025, makes 2026 the new year.
  platform::os::FixedClock clock({2026, 12, 13, 9, 30, 0});
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Polling skips ticks while a modal box is open, so `look` never runs under a box; `ready`
    // lets a test wait until its box has been answered.
    if (!ready() || QApplication::activeModalWidget() != nullptr) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* main = qobject_cast<MainWindow*>(w);
      if (main == nullptr || !main->isVisible()) continue;
      // The timer is stopped before `look` and the click, so the window is handled only once even
      // if closing it processes more events.
      poll.stop();
      look(*main);
      QTest::mouseClick(qobject_cast<QPushButton*>(main->control_widget("cmdChiudi")),
                        Qt::LeftButton);
      return;
    }
  });
  poll.start();
  // window_main runs the event loop in which `poll` fires, so `poll`, `options` and `clock`
  // outlive it in this frame.
  return window_main(options, &clock);
}

TEST(MenuWindow, ShowsThisYearWithEseguiEnabledWithoutOptions) {
  // Closing year 2025 with the 2026 clock should fill txtDbOld with 2025 and txtDbNew with 2026.
  riapri::test::InstallationFixture installation([](auto& o) { o.closing_year = 2025; });
  riapri::test::TempDir dir;
  const fs_path config = dir.path() / "riapri.conf";
  // The config file carries only the fixture's database user and password, enough for the settings
  // to load.
  std::ofstream(config) << "jet_user = " << installation.options().settings.jet_user
                        << "\njet_password = " << installation.options().settings.jet_password
                        << "\n";
  bool looked = false;
  riapri::test::BoxDriver boxes;  // none expected
  EXPECT_EQ(menu_window(
                installation, config, [] { return true; },
                [&looked](MainWindow& w) {
                  looked = true;
                  EXPECT_EQ(qobject_cast<QLineEdit*>(w.control_widget("txtDbOld"))->text(), "2025");
                  EXPECT_EQ(qobject_cast<QLineEdit*>(w.control_widget("txtDbNew"))->text(), "2026");
                  EXPECT_TRUE(w.control_widget("cmd")->isEnabled());
                }),
            0);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(boxes.seen.empty());
}

TEST(MenuWindow, NoInstallationUnderTheDriveIsToldInABoxOverTheWindow) {
  riapri::test::InstallationFixture installation([](auto& o) { o.closing_year = 2025; });
  // Removing the dati folder leaves nothing to find under drive C.
  std::filesystem::remove_all(installation.installation().host_base / "dati");
  riapri::test::TempDir dir;
  const fs_path config = dir.path() / "riapri.conf";
  std::ofstream(config) << "jet_user = " << installation.options().settings.jet_user
                        << "\njet_password = " << installation.options().settings.jet_password
                        << "\n";
  riapri::test::BoxDriver boxes;
  // The box comes once the window shows; Chiudi once it is answered.
  EXPECT_EQ(menu_window(
                installation, config, [&boxes] { return !boxes.seen.empty(); }, [](MainWindow&) {}),
            0);
  ASSERT_EQ(boxes.seen.size(), 1u);
  const std::string& text = boxes.seen[0].text;
  EXPECT_NE(text.find("no installation of the product under " + installation.drive_c().string()),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("looked for "), std::string::npos) << text;
  // The box tells the user the --drive C=FOLDER form of the option.
  EXPECT_NE(text.find("--drive C=FOLDER"), std::string::npos) << text;
}

}  // namespace
}  // namespace riapri::gui
