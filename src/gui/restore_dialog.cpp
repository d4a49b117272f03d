#include "gui/restore_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "gui/main_window.h"
#include "layout/installation_layout.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

namespace {

QString size_text(std::uint64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return QString::fromLatin1(b);
}

}  // namespace

RestoreDialog::RestoreDialog(MainWindow& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("restoreDialog"));
  setWindowTitle(QStringLiteral("Ripristina"));
  resize(760, 420);

  auto* layout = new QVBoxLayout(this);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("copies"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Safety copy"), QStringLiteral("Date"),
                          QStringLiteral("Time"), QStringLiteral("Size"),
                          QStringLiteral("Company years")});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 0);  // busy: the restore tells no figures
  progress_->hide();
  layout->addWidget(progress_);

  auto* buttons = new QDialogButtonBox(this);
  restore_ = buttons->addButton(QStringLiteral("&Restore"), QDialogButtonBox::ActionRole);
  restore_->setObjectName(QStringLiteral("restore"));
  close_ = buttons->addButton(QStringLiteral("C&lose"), QDialogButtonBox::RejectRole);
  close_->setObjectName(QStringLiteral("close"));
  layout->addWidget(buttons);
  connect(restore_, &QPushButton::clicked, this, &RestoreDialog::restore_clicked);
  connect(close_, &QPushButton::clicked, this, &RestoreDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &RestoreDialog::restore_clicked);
  connect(&main_, &MainWindow::runFinished, this, &RestoreDialog::work_finished);
  connect(&main_, &MainWindow::programEnded, this, [this] { done(QDialog::Rejected); });

  load_copies();
  list_->setFocus();
}

RestoreDialog::~RestoreDialog() = default;

void RestoreDialog::load_copies() {
  list_->clear();
  window::Form& form = main_.form();
  if (const std::string why = window::try_settle_installation(form); !why.empty()) {
    message_->setText(QString::fromStdString("The installation cannot be read: " + why));
    restore_->setEnabled(false);
    return;
  }
  std::vector<archive::SafetyCopy> copies;
  std::string pending;
  try {
    copies = window::safety_copies(form);
    pending = window::unfinished_restore(form);
  } catch (const std::exception& e) {
    message_->setText(
        QString::fromStdString(std::string("The safety copies cannot be listed: ") + e.what()));
    restore_->setEnabled(false);
    return;
  }
  for (const archive::SafetyCopy& c : copies) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kName, QString::fromStdString(c.name));
    item->setText(kDate, QString::fromStdString(c.date));
    item->setText(kTime, QString::fromStdString(window::safety_copy_time(form, c)));
    item->setText(kSize, size_text(c.bytes));
    std::string years;
    for (const std::string& y : c.years) years += (years.empty() ? "" : ", ") + y;
    item->setText(kYears, QString::fromStdString(years.empty() ? "no company archive" : years));
  }
  std::string text = copies.empty()
                         ? "No safety copy beside " + layout::data_folder(form.PercorsoBase) + "."
                         : "Safety copies beside " + layout::data_folder(form.PercorsoBase) +
                               ": choose one to put back as the data folder.";
  if (!pending.empty()) {
    text += " The restore of " + pending +
            " was interrupted: restoring it again completes it, and nothing else may change the "
            "installation until then.";
  }
  message_->setText(QString::fromStdString(text));
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  restore_->setEnabled(!copies.empty());
}

void RestoreDialog::restore_clicked() {
  if (working_ || main_.running()) return;
  const QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  restoring_ = item->text(kName);
  outcome_ = std::make_shared<window::RestoreOutcome>();
  auto outcome = outcome_;
  const std::string name = restoring_.toStdString();
  working_ = main_.start_work([outcome, name](window::Form& f, window::Shell& s) {
    // The installation is this work's alone until it ends.
    platform::fs::InstallationLock lock;
    *outcome = window::restore_from_window(f, s, name, window::lock_gate(f, s, lock));
  });
  if (!working_) return;
  restore_->setEnabled(false);
  close_->setEnabled(false);
  progress_->show();
}

void RestoreDialog::work_finished() {
  if (!working_) return;
  working_ = false;
  progress_->hide();
  close_->setEnabled(true);
  load_copies();
  if (outcome_->done) {
    const std::string folder = layout::data_folder(main_.form().PercorsoBase);
    std::string text = restoring_.toStdString() + " is the data folder " + folder + " again.";
    text += outcome_->kept.empty() ? " There was no former data folder to keep."
                                   : " The former data folder is kept as " + outcome_->kept + ".";
    message_->setText(QString::fromStdString(text));
  } else if (!outcome_->reason.empty()) {
    message_->setText(QString::fromStdString("Nothing restored: " + outcome_->reason));
  }
  emit restoreFinished();
}

void RestoreDialog::reject() {
  if (working_) return;
  QDialog::reject();
}

}  // namespace riapri::gui
