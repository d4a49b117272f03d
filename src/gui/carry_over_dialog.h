#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "window/carry_overs.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace riapri::gui {

class MainWindow;

// "Riporti di apertura": the companies of the new year with the state of
// their carry-overs (opening stock, open items), each with a tick; "Carry
// over" runs, on the window's worker, the opening stock then the open items
// of the ticked companies and then checks them (window::run_carry_overs),
// showing each company's result in the list as it comes and the
// verification report below. "Refresh carried figures" brings the figures
// carried into the ticked companies back in line with their closing year
// (window::run_refreshes): it shows first what it would change, in a
// question that defaults to No, and on Yes lists each company's result and
// its report, conflicts included. Esc or Close closes it, but not while the
// work runs.
class CarryOverDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit CarryOverDialog(MainWindow& main);
  ~CarryOverDialog() override;

  QTreeWidget* companies() const { return list_; }
  QPushButton* run_button() const { return run_; }
  QPushButton* refresh_button() const { return refresh_; }
  QPlainTextEdit* report() const { return report_; }
  QLabel* message() const { return message_; }
  bool working() const { return working_; }

  // Column of each company's result in this dialog.
  static constexpr int kResultColumn = 4;

 signals:
  // The carry-overs started by run_button() have ended and are shown.
  void carryOversFinished();
  // The refresh started by refresh_button() has ended (answered No
  // included) and is shown.
  void refreshFinished();

 public slots:
  void reject() override;

 private:
  void load_states();
  void run_clicked();
  void refresh_clicked();
  std::vector<int> ticked() const;
  void start(const QString& message);
  void show_result(const window::CarryResult& result);
  void show_refresh(const window::RefreshResult& result);
  void refresh_finished();
  void work_finished();

  MainWindow& main_;
  std::vector<window::CarryState> states_;
  std::shared_ptr<window::CarryRun> run_result_;
  std::shared_ptr<window::RefreshRun> refresh_result_;
  bool working_ = false;
  QLabel* message_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* close_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
};

}  // namespace riapri::gui
