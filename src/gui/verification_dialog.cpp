/*
 * Starts the verification on the main window's worker as soon as the dialog is built, unless the
 * installation cannot be settled, in which case it only shows why and sets status 2. The worker
 * fills a shared result; the main window's runFinished brings control back to work_finished, which
 * fills the view, enables the buttons and sets status and message. Copy, Save and PDF then all act
 * on that one result, and Esc is refused while the work runs.
 */
#include "gui/verification_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/guide.h"
#include "gui/main_window.h"
#include "gui/pdf_writer.h"
#include "platform/os/translation.h"
#include "window/pdf_target.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

VerificationDialog::VerificationDialog(MainWindow& main) : QDialog(&main), main_(main) {
  open_guide_on_f1(this);
  setObjectName(QStringLiteral("verificationDialog"));
  setWindowTitle(QStringLiteral("Verifica"));
  resize(820, 560);

  auto* layout = new QVBoxLayout(this);
  message_ = add_message_line(*this, *layout);
  view_ = make_report_view(*this);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(view_, 1);

  // The returned button is kept as close_; the other three are written through the pointers given
  // in each row.
  close_ = add_button_row(*this, *layout,
                          {{text(riapri::tr("&Copy")), "copy", &copy_},
                           {text(riapri::tr("&Save...")), "save", &save_},
                           {QStringLiteral("Stampa / &PDF"), "pdf", &pdf_}});
  connect(copy_, &QPushButton::clicked, this, &VerificationDialog::copy_clicked);
  connect(save_, &QPushButton::clicked, this, &VerificationDialog::save_clicked);
  connect(pdf_, &QPushButton::clicked, this, &VerificationDialog::pdf_clicked);
  // runFinished comes for any work of the main window; work_finished acts only when this dialog
  // started one.
  connect(&main_, &MainWindow::runFinished, this, &VerificationDialog::work_finished);
  // done() rather than reject(), so the dialog closes when the program ends even while its
  // verification runs.
  connect(&main_, &MainWindow::programEnded, this, [this] { done(QDialog::Rejected); });
  // Nothing to copy, save or print until the report arrives.
  copy_->setEnabled(false);
  save_->setEnabled(false);
  pdf_->setEnabled(false);
  // The default chooser; set_pdf_chooser replaces it, and print_to can be called with a path
  // directly.
  choose_pdf_ = [this] {
    return QFileDialog::getSaveFileName(this, text(riapri::tr("Print the verification to PDF")),
                                        QStringLiteral("verifica.pdf"),
                                        text(riapri::tr("PDF (*.pdf);;All files (*)")));
  };

  // When the installation cannot be read no work starts: result_ stays null, working_ false, the
  // buttons stay disabled and status reads 2.
  if (const std::string why = window::try_settle_installation(main_.form()); !why.empty()) {
    message_->setText(text(fill_in(riapri::tr("The installation cannot be read: {1}"), {why})));
    status_ = 2;
    return;
  }
  result_ = std::make_shared<window::VerificationText>();
  // The worker's lambda holds its own shared_ptr to the result, so the object it writes lives as
  // long as that lambda does.
  auto result = result_;
  working_ = main_.start_work(
      [result](window::Form& f, window::Shell&) { *result = window::verification_text(f); });
  // When start_work returns false the message asks to retry, and working_ stays false, so later
  // runFinished signals are ignored and status stays -1.
  message_->setText(working_
                        ? text(riapri::tr("Checking the new-year archives..."))
                        : text(riapri::tr("Another work is running: try again when it ends.")));
}

VerificationDialog::~VerificationDialog() = default;

void VerificationDialog::work_finished() {
  // Ignores finishes of work this dialog did not start, and any repeat after the first.
  if (!working_) return;
  working_ = false;
  status_ = result_->status;
  view_->setPlainText(QString::fromStdString(result_->text));
  copy_->setEnabled(true);
  save_->setEnabled(true);
  // The PDF is made from the HTML form; with no HTML the text can still be copied or saved.
  pdf_->setEnabled(!result_->html.empty());
  // Status 0, 1 and every other value map to three messages; the header gives 2 for nothing
  // checked.
  switch (status_) {
    case 0:
      message_->setText(text(riapri::tr("Every check holds.")));
      break;
    case 1:
      // A company not reopened fails the verification too, with no DIFFERS line.
      message_->setText(
          text(riapri::tr("Some check differs or some company was not reopened: see below.")));
      break;
    default:
      message_->setText(
          text(riapri::tr("Nothing could be checked, or some company could not be.")));
      break;
  }
  emit verified();
}

void VerificationDialog::copy_clicked() {
  QApplication::clipboard()->setText(view_->toPlainText());
  message_->setText(text(riapri::tr("The report is on the clipboard.")));
}

void VerificationDialog::save_clicked() {
  const QString path = QFileDialog::getSaveFileName(
      this, text(riapri::tr("Save the verification report")), QStringLiteral("verifica.txt"),
      text(riapri::tr("Text (*.txt);;All files (*)")));
  if (!path.isEmpty()) save_to(path);
}

bool VerificationDialog::save_to(const QString& path) {
  QFile file(path);
  // With no result, as after a failed installation check, an empty file is written.
  const QByteArray bytes = QString::fromStdString(result_ ? result_->text : "").toUtf8();
  // A failed open, a short write or a failed flush all count as failure and are reported with the
  // file's own error text.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush()) {
    message_->setText(text(fill_in(riapri::tr("The report could not be saved to {1}: {2}"),
                                   {path.toStdString(), file.errorString().toStdString()})));
    return false;
  }
  file.close();
  message_->setText(
      text(fill_in(riapri::tr("The report was saved to {1}."), {path.toStdString()})));
  return true;
}

void VerificationDialog::set_pdf_chooser(std::function<QString()> choose) {
  choose_pdf_ = std::move(choose);
}

void VerificationDialog::pdf_clicked() {
  // No chooser, or an empty name from it, writes nothing.
  const QString path = choose_pdf_ ? choose_pdf_() : QString();
  if (!path.isEmpty()) print_to(path);
}

bool VerificationDialog::print_to(const QString& path) {
  const std::string html = result_ ? result_->html : "";
  const auto& years = main_.form().env().years;
  const std::string title =
      fill_in(riapri::tr("Verification of the new year {1} against the closing year {2}"),
              {years.next_text(), years.closing_text()});
  // Each step runs only while `failed` is still empty, so the first refusal is the one reported:
  // no HTML, then the target check (its exceptions turned into text), then the PDF writer, then
  // the check of the finished file.
  std::string failed = html.empty() ? std::string(riapri::tr("there is no report to print")) : "";
  if (failed.empty()) {
    try {
      failed = window::pdf_target_refusal(main_.form().context(), path.toStdString());
    } catch (const std::exception& e) {
      failed = e.what();
    }
  }
  if (failed.empty()) {
    failed = write_html_pdf(QString::fromStdString(html), path, text(title)).toStdString();
  }
  if (failed.empty()) {
    failed = window::finished_pdf_problem(main_.form().fs().host(), path.toStdString());
  }
  // A failure shows both on the message line and in a critical box through the main window's
  // shell.
  if (!failed.empty()) {
    const std::string why = fill_in(riapri::tr("The PDF could not be written to {1}: {2}"),
                                    {path.toStdString(), failed});
    message_->setText(text(why));
    main_.shell().message_box(why, window::Buttons::OK, window::Icon::Critical,
                              window::kProductTitle);
    return false;
  }
  message_->setText(text(fill_in(riapri::tr("The PDF was written to {1}."), {path.toStdString()})));
  return true;
}

void VerificationDialog::reject() {
  // Esc and Close do nothing while the verification runs.
  if (working_) return;
  QDialog::reject();
}

}  // namespace riapri::gui
