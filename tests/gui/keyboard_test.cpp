/*
 * Checks the main window's keyboard use on a loaded form that has no cmd handler. From the source
 * combo, ten Tabs must follow the layout order. Each of five buttons must also carry an ampersand
 * mnemonic whose letter none of the others uses.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "support/installation_fixture.h"
#include "window/load_step.h"

namespace riapri::gui {
namespace {

TEST(Keyboard, TabWalksTheWindowAlongItsLayoutAndTheNewButtonsHaveMnemonics) {
  riapri::test::InstallationFixture installation;
  window::Form form(installation.environment());
  window::load_form(form);
  // An empty handler is enough, since cmd is only focused here, never clicked.
  MainWindow w(form, {});
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  w.control_widget("cmbSorgente")->setFocus();
  std::vector<std::string> walk;
  // Records the focused control before each Tab, so the first entry is the starting combo and ten
  // steps reach cmdChiudi.
  for (int i = 0; i < 10; ++i) {
    walk.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"cmbSorgente", "txtDbOld", "txtDbNew", "cmd",
                                            "lstEventi", "chkArvex", "cmdRiporti", "cmdVerifica",
                                            "cmdRipristina", "cmdChiudi"}));

  // Each new button carries its own mnemonic, none taken by another control.
  std::vector<QChar> taken;
  for (const char* name : {"cmd", "cmdChiudi", "cmdRiporti", "cmdVerifica", "cmdRipristina"}) {
    const QString text = qobject_cast<QPushButton*>(w.control_widget(name))->text();
    const auto amp = text.indexOf(QLatin1Char('&'));
    ASSERT_GE(amp, 0) << name;
    // The mnemonic is the character after the first '&', lowered so that an upper- and lower-case
    // letter count as the same key.
    const QChar key = text.at(amp + 1).toLower();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), key), 0) << name;
    taken.push_back(key);
  }
}

}  // namespace
}  // namespace riapri::gui
