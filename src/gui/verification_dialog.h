#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "window/verification_text.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace riapri::gui {

class MainWindow;

// "Verifica": the verification report of the installation, the same text
// as `riapri verify` prints, made on the window's worker as soon as the
// dialog opens and shown read-only, with Copy (to the clipboard), Save...
// (to a text file the user names) and "Stampa / PDF" (the printed report,
// as `riapri verify --pdf` writes it, to a PDF file the user names). Esc or
// Close closes it, but not while the verification runs.
class VerificationDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit VerificationDialog(MainWindow& main);
  ~VerificationDialog() override;

  QPlainTextEdit* view() const { return view_; }
  QPushButton* copy_button() const { return copy_; }
  QPushButton* save_button() const { return save_; }
  QPushButton* pdf_button() const { return pdf_; }
  QLabel* message() const { return message_; }
  bool working() const { return working_; }
  // 0 every check holds, 1 one fails, 2 nothing checked; -1 until verified.
  int status() const { return status_; }

  // Writes the report to `path` (UTF-8, as shown). Returns false and says
  // why on message() when it cannot.
  bool save_to(const QString& path);
  // Writes the printed report to `path` as a PDF. Returns false and says
  // why on message() when it cannot.
  bool print_to(const QString& path);
  // What "Stampa / PDF" asks for the file (a save dialog unless replaced);
  // an empty name writes nothing.
  void set_pdf_chooser(std::function<QString()> choose);
  // Once verified, goes on as "Stampa / PDF" does (the step offered after
  // the carry-overs).
  void print_when_verified() { print_pending_ = true; }

 signals:
  void verified();

 public slots:
  void reject() override;

 private:
  void work_finished();
  void copy_clicked();
  void save_clicked();
  void pdf_clicked();

  MainWindow& main_;
  std::shared_ptr<window::VerificationText> result_;
  bool working_ = false;
  int status_ = -1;
  QLabel* message_ = nullptr;
  QPlainTextEdit* view_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* pdf_ = nullptr;
  std::function<QString()> choose_pdf_;
  bool print_pending_ = false;
  QPushButton* close_ = nullptr;
};

}  // namespace riapri::gui
