/*
 * Checks that F1 asks the URL opener for the guide's local page, both in the main window and in
 * each of its three dialogs. A recording opener stands in for the real one, and the test counts
 * the URLs it receives.
 */
#include "gui/guide.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <string>
#include <vector>

#include "gui/carry_over_dialog.h"
#include "gui/dialog_support.h"
#include "gui/restore_dialog.h"
#include "gui/verification_dialog.h"

namespace riapri::gui {
namespace {

using riapri::test::RolledOverWindow;

// F1 in the main window and in each of its dialogs asks to open the desk
// guide's page, and nothing else.
TEST(Guide, F1InTheWindowAndInEachDialogOpensTheGuide) {
  std::vector<QUrl> opened;
  // Recording instead of opening lets the test count requests: each F1 should add exactly one URL.
  set_url_opener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // Puts back the default opener when the test leaves, even after a failed ASSERT returns early,
  // so no later code calls a lambda that refers to the dead vector.
  struct Reset {
    ~Reset() { set_url_opener({}); }
  } reset;
  const QUrl guide = guide_url();
  ASSERT_TRUE(guide.isLocalFile());
  const std::string page = guide.toLocalFile().toStdString();
  EXPECT_TRUE(page.ends_with("guida.html") || page.ends_with("guida.md")) << page;

  RolledOverWindow f;
  QWidget* main = f.window.get();
  QApplication::setActiveWindow(main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QTest::keyClick(main, Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.back(), guide);
  // Other keys open nothing.
  QTest::keyClick(main, Qt::Key_F2);
  EXPECT_EQ(opened.size(), 1u);

  CarryOverDialog carry(*f.window);
  RestoreDialog restore(*f.window);
  VerificationDialog verification(*f.window);
  // Counts the URLs so far: 1 from the main window, then 2, 3 and 4 as each dialog's F1 adds one.
  int expected = 1;
  for (QWidget* dialog : std::initializer_list<QWidget*>{&carry, &restore, &verification}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    dialog->show();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_F1);
    ASSERT_EQ(opened.size(), static_cast<std::size_t>(++expected));
    EXPECT_EQ(opened.back(), guide);
    dialog->hide();
  }
}

}  // namespace
}  // namespace riapri::gui
