#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace riapri::test {

// Answers the modal message boxes that appear while it lives: each box is
// recorded, then its button is clicked (the next queued one, else Yes when
// the box has it, else OK; No when the chosen one is disabled).
class BoxDriver {
 public:
  struct Seen {
    std::string text;
    std::string title;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;
    QMessageBox::StandardButton escape_button;  // NoButton when Esc has none
    std::vector<std::string> button_texts;      // in the order of buttons()
    std::string detail;
    std::string details_button;           // the text of the button that shows the detail
    std::string informative;              // the text under the box's own
    bool yes_enabled = true;              // false when Yes is shown disabled
    std::vector<std::string> step_texts;  // buttons of its own (the next steps)
  };

  BoxDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }

  void queue(QMessageBox::StandardButton b) { answers_.push_back(b); }
  // The next box that has a button of its own captioned `text` is answered
  // by clicking it.
  void queue_step(std::string text) { steps_.push_back(std::move(text)); }

  // Called with each box before it is answered, while it is still open.
  std::function<void(const Seen&)> before_answer;

  std::vector<Seen> seen;

 private:
  static QMessageBox::StandardButton escape_button(QMessageBox* box) {
    auto* b = qobject_cast<QAbstractButton*>(box->escapeButton());
    return b ? box->standardButton(b) : QMessageBox::NoButton;
  }

  // Boxes pictured so far in this process: several drivers may live in
  // one test, one after the other.
  static int& shots_taken() {
    static int n = 0;
    return n;
  }

  // Saves a picture of `box` as TEST-N.png (the running test's name, the
  // box's number in this process) in the folder RIAPRI_SHOTS names, when
  // it names one: the pictures of the boxes for people, not a check.
  void save_box_shot(QMessageBox& box) const {
    const char* dir = std::getenv("RIAPRI_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("box")) +
        "-" + std::to_string(++shots_taken()) + ".png";
    box.grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name));
  }

  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Boxes live on the stack, so a new one may reuse an old address: mark them.
    if (box == nullptr || box->property("riapri_answered").toBool()) return;
    box->setProperty("riapri_answered", true);
    QMessageBox::StandardButton defb =
        box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    Seen s{box->text().toStdString(),
           box->windowTitle().toStdString(),
           box->icon(),
           box->standardButtons(),
           defb,
           escape_button(box),
           {},
           box->detailedText().toStdString(),
           {},
           box->informativeText().toStdString(),
           box->button(QMessageBox::Yes) == nullptr || box->button(QMessageBox::Yes)->isEnabled(),
           {}};
    for (QAbstractButton* b : box->buttons()) {
      if (box->standardButton(b) != QMessageBox::NoButton) {
        s.button_texts.push_back(b->text().toStdString());
      } else if (box->buttonRole(b) == QMessageBox::ActionRole) {
        s.details_button = b->text().toStdString();
      } else {
        s.step_texts.push_back(b->text().toStdString());
      }
    }
    seen.push_back(std::move(s));
    save_box_shot(*box);
    if (before_answer) before_answer(seen.back());
    if (!steps_.empty()) {
      for (QAbstractButton* b : box->buttons()) {
        if (b->text().toStdString() != steps_.front()) continue;
        steps_.pop_front();
        b->click();
        return;
      }
    }
    QMessageBox::StandardButton pick;
    if (!answers_.empty()) {
      pick = answers_.front();
      answers_.pop_front();
    } else {
      pick = box->standardButtons() & QMessageBox::Yes  ? QMessageBox::Yes
             : box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok
                                                        : QMessageBox::Close;
    }
    // A disabled button cannot be clicked: the user can only say No.
    if (!box->button(pick)->isEnabled()) pick = QMessageBox::No;
    box->button(pick)->click();
  }

  QTimer timer_;
  std::deque<QMessageBox::StandardButton> answers_;
  std::deque<std::string> steps_;
};

}  // namespace riapri::test
