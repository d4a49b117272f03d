/*
 * Lists the safety copies beside the data folder, newest first, and restores the chosen one as a
 * work on the main window's worker. restore_clicked starts the work and marks working_; the main
 * window's runFinished then reaches work_finished, which reloads the list and reports the outcome
 * the work wrote into the shared outcome_. While working, the Restore and Close buttons are
 * disabled and the dialog cannot be rejected.
 */
#include "gui/restore_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/dialog_parts.h"
#include "gui/guide.h"
#include "gui/main_window.h"
#include "layout/installation_layout.h"
#include "operation/shown_text.h"
#include "platform/os/translation.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

namespace {

// Megabytes with one decimal, in the user's forms ("1,5 MB" in Italian).
QString size_text(std::uint64_t bytes) {
  // amount_text gives two decimals and pop_back drops the last, so the figure is cut, not rounded:
  // 1,56 MB shows as 1,5 MB.
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::string figure = platform::os::amount_text(mb);  // two decimals
  figure.pop_back();
  return text(fill_in(riapri::tr("{1} MB"), {figure}));
}

}  // namespace

RestoreDialog::RestoreDialog(MainWindow& main) : QDialog(&main), main_(main) {
  open_guide_on_f1(this);
  setObjectName(QStringLiteral("restoreDialog"));
  setWindowTitle(QStringLiteral("Ripristina"));
  resize(760, 420);

  auto* layout = new QVBoxLayout(this);
  message_ = add_message_line(*this, *layout);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("copies"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({text(riapri::tr("Safety copy")), text(riapri::tr("Date")),
                          text(riapri::tr("Time")), text(riapri::tr("Size")),
                          text(riapri::tr("Company years"))});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 0);  // busy: the restore tells no figures
  progress_->hide();
  layout->addWidget(progress_);

  close_ = add_button_row(*this, *layout, {{text(riapri::tr("&Restore")), "restore", &restore_}});
  connect(restore_, &QPushButton::clicked, this, &RestoreDialog::restore_clicked);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &RestoreDialog::restore_clicked);
  // runFinished comes for any work of the main window; work_finished ignores it unless this dialog
  // started one.
  connect(&main_, &MainWindow::runFinished, this, &RestoreDialog::work_finished);
  connect(&main_, &MainWindow::programEnded, this, [this] { done(QDialog::Rejected); });

  load_copies();
  list_->setFocus();
}

RestoreDialog::~RestoreDialog() = default;

void RestoreDialog::load_copies() {
  list_->clear();
  window::Form& form = main_.form();
  // Without a settled installation the list stays empty and Restore stays disabled.
  if (const std::string why = window::try_settle_installation(form); !why.empty()) {
    message_->setText(text(fill_in(riapri::tr("The installation cannot be read: {1}"), {why})));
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
        text(fill_in(riapri::tr("The safety copies cannot be listed: {1}"), {e.what()})));
    restore_->setEnabled(false);
    return;
  }
  // Newest first: the copy a user most often wants is the last one made.
  struct Row {
    const archive::SafetyCopy* copy;
    std::string time;
    std::string key;  // yyyymmdd hh:mm:ss, then the name for copies of one second
  };
  std::vector<Row> rows;
  for (const archive::SafetyCopy& c : copies) {
    Row row{&c, window::safety_copy_time(form, c), {}};
    const std::string& d = c.date;  // dd/mm/yyyy
    // dd/mm/yyyy becomes yyyymmdd so that string order is time order; a date not of ten characters
    // adds nothing, so its key starts with a space and sorts after every dated one.
    if (d.size() == 10) row.key = d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2);
    row.key += ' ' + row.time + ' ' + c.name;
    rows.push_back(std::move(row));
  }
  // Descending keys put the newest copy first; copies with equal keys keep the order they were
  // listed in.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.key > b.key; });
  for (const Row& row : rows) {
    const archive::SafetyCopy& c = *row.copy;
    auto* item = new QTreeWidgetItem(list_);
    // Shown escaped; the name itself rides along for the restore.
    item->setText(kName, text(operation::shown(c.name)));
    // The shown text is escaped and cannot be read back, so the raw name is kept for
    // restore_clicked.
    item->setData(kName, Qt::UserRole,
                  QByteArray(c.name.data(), static_cast<qsizetype>(c.name.size())));
    item->setText(kDate, QString::fromStdString(c.date));
    item->setText(kTime, QString::fromStdString(row.time));
    item->setText(kSize, size_text(c.bytes));
    std::string years;
    for (const std::string& y : c.years) years += (years.empty() ? "" : ", ") + operation::shown(y);
    item->setText(kYears, years.empty() ? text(riapri::tr("no company archive")) : text(years));
    // A cell cut by the column's width shows its whole text on hover.
    for (int column = 0; column < list_->columnCount(); ++column)
      item->setToolTip(column, item->text(column));
  }
  const std::string folder = layout::data_folder(form.PercorsoBase);
  std::string said = copies.empty()
                         ? fill_in(riapri::tr("No safety copy beside {1}."), {folder})
                         : fill_in(riapri::tr("Safety copies beside {1}: choose one to put back as "
                                              "the data folder."),
                                   {folder});
  if (!pending.empty()) {
    said += ' ';
    said += fill_in(riapri::tr("The restore of {1} was interrupted: restoring it again "
                               "completes it, and nothing else may change the "
                               "installation until then."),
                    {pending});
  }
  message_->setText(text(operation::shown(said)));
  // The newest copy is selected, so Enter or Restore takes it at once.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  restore_->setEnabled(!copies.empty());
}

void RestoreDialog::restore_clicked() {
  // Guards the double click as well as the button, since the button's state alone does not stop
  // itemDoubleClicked.
  if (working_ || main_.running()) return;
  const QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  restoring_ = item->text(kName);
  // Shared with the work: the worker writes it, and the dialog reads it only in work_finished,
  // after the run has ended.
  outcome_ = std::make_shared<window::RestoreOutcome>();
  auto outcome = outcome_;
  const std::string name = item->data(kName, Qt::UserRole).toByteArray().toStdString();
  working_ = main_.start_work([outcome, name](window::Form& f, window::Shell& s) {
    // The installation is this work's alone until it ends.
    platform::fs::InstallationLock lock;
    *outcome = window::restore_from_window(
        f, s, name, window::lock_gate(f, s, lock, window::GatedWork::Restore));
  });
  // start_work refused (another work runs or the program has ended): the buttons and progress stay
  // as they were.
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
  // The reload comes first because it rewrites the message line; the outcome's text then replaces
  // it, and when the restore was neither done nor gave a reason, the reloaded list's message
  // stays.
  load_copies();
  if (outcome_->done) {
    const std::string folder = layout::data_folder(main_.form().PercorsoBase);
    std::string said = fill_in(riapri::tr("{1} is the data folder {2} again."),
                               {restoring_.toStdString(), folder});
    said += ' ';
    said += outcome_->kept.empty()
                ? std::string(riapri::tr("There was no former data folder to keep."))
                : fill_in(riapri::tr("The former data folder is kept as {1}."), {outcome_->kept});
    message_->setText(text(operation::shown(said)));
  } else if (!outcome_->reason.empty()) {
    message_->setText(
        text(operation::shown(fill_in(riapri::tr("Nothing restored: {1}"), {outcome_->reason}))));
  }
  // Emitted after every work of this dialog, whether or not it restored.
  emit restoreFinished();
}

void RestoreDialog::reject() {
  // Escape and the close box do nothing while the restore works, so the dialog outlives the work
  // that reports to it.
  if (working_) return;
  QDialog::reject();
}

}  // namespace riapri::gui
