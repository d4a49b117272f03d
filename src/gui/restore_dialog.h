#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "archive/restore.h"
#include "window/restore_adapter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace riapri::gui {

class MainWindow;

// "Ripristina...": the safety copies beside the data folder (name, date,
// time, size, the company years each holds) and a restore that unfinished
// work may need (told above the list). "Restore" asks, then puts the chosen
// copy back as the data folder on the window's worker, with a busy bar,
// and says where the former data folder was kept. Esc or Close closes it,
// but not while the restore runs.
class RestoreDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit RestoreDialog(MainWindow& main);
  ~RestoreDialog() override;

  QTreeWidget* copies() const { return list_; }
  QPushButton* restore_button() const { return restore_; }
  QLabel* message() const { return message_; }
  QProgressBar* progress() const { return progress_; }
  bool working() const { return working_; }

  // Columns of the list.
  enum Column { kName, kDate, kTime, kSize, kYears };

 signals:
  void restoreFinished();

 public slots:
  void reject() override;

 private:
  void load_copies();
  void restore_clicked();
  void work_finished();

  MainWindow& main_;
  std::shared_ptr<window::RestoreOutcome> outcome_;
  QString restoring_;
  bool working_ = false;
  QLabel* message_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace riapri::gui
