#include "gui/verification_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/main_window.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

VerificationDialog::VerificationDialog(MainWindow& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("verificationDialog"));
  setWindowTitle(QStringLiteral("Verifica"));
  resize(820, 560);

  auto* layout = new QVBoxLayout(this);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  layout->addWidget(message_);
  view_ = new QPlainTextEdit(this);
  view_->setObjectName(QStringLiteral("report"));
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(view_, 1);

  auto* buttons = new QDialogButtonBox(this);
  copy_ = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
  copy_->setObjectName(QStringLiteral("copy"));
  save_ = buttons->addButton(QStringLiteral("&Save..."), QDialogButtonBox::ActionRole);
  save_->setObjectName(QStringLiteral("save"));
  close_ = buttons->addButton(QStringLiteral("C&lose"), QDialogButtonBox::RejectRole);
  close_->setObjectName(QStringLiteral("close"));
  layout->addWidget(buttons);
  connect(copy_, &QPushButton::clicked, this, &VerificationDialog::copy_clicked);
  connect(save_, &QPushButton::clicked, this, &VerificationDialog::save_clicked);
  connect(close_, &QPushButton::clicked, this, &VerificationDialog::reject);
  connect(&main_, &MainWindow::runFinished, this, &VerificationDialog::work_finished);
  connect(&main_, &MainWindow::programEnded, this, [this] { done(QDialog::Rejected); });
  copy_->setEnabled(false);
  save_->setEnabled(false);

  if (const std::string why = window::try_settle_installation(main_.form()); !why.empty()) {
    message_->setText(QString::fromStdString("The installation cannot be read: " + why));
    status_ = 2;
    return;
  }
  result_ = std::make_shared<window::VerificationText>();
  auto result = result_;
  working_ = main_.start_work(
      [result](window::Form& f, window::Shell&) { *result = window::verification_text(f); });
  message_->setText(working_ ? QStringLiteral("Checking the new-year archives...")
                             : QStringLiteral("Another work is running: try again when it ends."));
}

VerificationDialog::~VerificationDialog() = default;

void VerificationDialog::work_finished() {
  if (!working_) return;
  working_ = false;
  status_ = result_->status;
  view_->setPlainText(QString::fromStdString(result_->text));
  copy_->setEnabled(true);
  save_->setEnabled(true);
  switch (status_) {
    case 0:
      message_->setText(QStringLiteral("Every check holds."));
      break;
    case 1:
      message_->setText(QStringLiteral("Some check differs: see DIFFERS below."));
      break;
    default:
      message_->setText(QStringLiteral("Nothing could be checked, or some company could not be."));
      break;
  }
  emit verified();
}

void VerificationDialog::copy_clicked() {
  QApplication::clipboard()->setText(view_->toPlainText());
  message_->setText(QStringLiteral("The report is on the clipboard."));
}

void VerificationDialog::save_clicked() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save the verification report"), QStringLiteral("verifica.txt"),
      QStringLiteral("Text (*.txt);;All files (*)"));
  if (!path.isEmpty()) save_to(path);
}

bool VerificationDialog::save_to(const QString& path) {
  QFile file(path);
  const QByteArray bytes = QString::fromStdString(result_ ? result_->text : "").toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    message_->setText(
        QStringLiteral("The report could not be saved to %1: %2").arg(path, file.errorString()));
    return false;
  }
  file.close();
  message_->setText(QStringLiteral("The report was saved to %1.").arg(path));
  return true;
}

void VerificationDialog::reject() {
  if (working_) return;
  QDialog::reject();
}

}  // namespace riapri::gui
