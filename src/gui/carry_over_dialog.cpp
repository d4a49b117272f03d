/*
 * Builds and drives the carry-over dialog: load_states fills the company list from the form's
 * carry states, the two buttons hand work to the main window's worker, and the main window's
 * runFinished signal ends whichever run is in flight. That run is told apart by refresh_result_,
 * set for a refresh and reset for a carry-over. Each company's result comes from the worker thread
 * and is posted back to this dialog as a queued call, and the final results are read from shared
 * objects the worker filled. While working_ is set the buttons, Close and Esc are held off; each
 * finish reloads the list from the archives.
 */
#include "gui/carry_over_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/guide.h"
#include "gui/main_window.h"
#include "platform/os/translation.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

CarryOverDialog::CarryOverDialog(MainWindow& main) : QDialog(&main), main_(main) {
  open_guide_on_f1(this);
  setObjectName(QStringLiteral("carryOverDialog"));
  setWindowTitle(QStringLiteral("Riporti di apertura"));
  resize(1180, 600);

  auto* layout = new QVBoxLayout(this);
  message_ = add_message_line(*this, *layout);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("companies"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({text(riapri::tr("Company")), text(riapri::tr("Name")),
                          text(riapri::tr("Opening stock")), text(riapri::tr("Open items")),
                          text(riapri::tr("Result"))});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_, 2);

  auto* report_label = new QLabel(text(riapri::tr("&Verification of these companies:")), this);
  report_ = make_report_view(*this);
  report_label->setBuddy(report_);
  layout->addWidget(report_label);
  layout->addWidget(report_, 1);

  close_ = add_button_row(*this, *layout,
                          {{text(riapri::tr("&Carry over")), "run", &run_},
                           {text(riapri::tr("Re&fresh carried figures")), "refresh", &refresh_}});
  connect(run_, &QPushButton::clicked, this, &CarryOverDialog::run_clicked);
  connect(refresh_, &QPushButton::clicked, this, &CarryOverDialog::refresh_clicked);
  // runFinished ends both kinds of run; a set refresh_result_ means the last work started here was
  // a refresh.
  connect(&main_, &MainWindow::runFinished, this, [this] {
    if (refresh_result_) {
      refresh_finished();
    } else {
      work_finished();
    }
  });
  // done() closes with Rejected directly, so the dialog goes even though reject() would refuse
  // while working.
  connect(&main_, &MainWindow::programEnded, this, [this] { done(QDialog::Rejected); });

  load_states();
  list_->setFocus();
}

CarryOverDialog::~CarryOverDialog() = default;

void CarryOverDialog::load_states() {
  list_->clear();
  states_.clear();
  window::Form& form = main_.form();
  // Left open across the end of a year, the window carries into today's new year.
  if (!main_.running()) window::settle_years_again(form);
  // An installation that cannot be read leaves the list empty and both buttons disabled.
  if (const std::string why = window::try_settle_installation(form); !why.empty()) {
    message_->setText(text(fill_in(riapri::tr("The installation cannot be read: {1}"), {why})));
    run_->setEnabled(false);
    refresh_->setEnabled(false);
    return;
  }
  states_ = window::carry_states(form);
  const std::string year = form.env().years.next_text();
  message_->setText(
      states_.empty()
          ? text(fill_in(riapri::tr("No company has an archive of the new year {1}."), {year}))
          : text(fill_in(riapri::tr("Companies of the new year {1}. Tick those to carry over: "
                                    "the opening stock, then the open items."),
                         {year})));
  // One row per state: columns 0 to 3 show company, name and the two carry-overs, column 4 the
  // reason it cannot run; the company number is also stored as user data in column 0 for ticked()
  // and the result lookups.
  for (const window::CarryState& s : states_) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::number(s.company));
    item->setText(1, text(s.name));
    item->setText(2, text(window::opening_stock_text(s)));
    item->setText(3, text(window::open_items_text(s)));
    const std::string why = window::not_runnable_reason(s);
    item->setText(kResultColumn, text(why));
    item->setData(0, Qt::UserRole, s.company);
    if (why.empty()) {
      // A runnable row starts ticked when either carry-over is still to do, and unticked when both
      // are done.
      const bool pending = !s.opening_stock_done() || !s.open_items;
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, pending ? Qt::Checked : Qt::Unchecked);
    } else {
      // A row with a reason is disabled and gets no check box, so ticked() never returns it.
      item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
  }
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  // The buttons follow whether any state exists, even if every row is disabled; ticked() then
  // comes back empty and a click only asks to tick a company.
  run_->setEnabled(!states_.empty());
  refresh_->setEnabled(!states_.empty());
}

std::vector<int> CarryOverDialog::ticked() const {
  std::vector<int> companies;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    // Only rows made checkable in load_states are counted.
    if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked) {
      companies.push_back(item->data(0, Qt::UserRole).toInt());
    }
  }
  return companies;
}

void CarryOverDialog::start(const QString& message) {
  // working_ makes reject() and both click handlers refuse until the run's finish clears it; the
  // report is cleared for the new run.
  working_ = true;
  run_->setEnabled(false);
  refresh_->setEnabled(false);
  close_->setEnabled(false);
  report_->clear();
  message_->setText(message);
}

void CarryOverDialog::run_clicked() {
  // A second click, or any work the main window is already running, is ignored.
  if (working_ || main_.running()) return;
  window::CarryRequest request;
  request.companies = ticked();
  if (request.companies.empty()) {
    message_->setText(text(riapri::tr("Tick at least one company.")));
    return;
  }
  // Each run gets a fresh result object shared with the worker lambda; refresh_result_ is reset so
  // the runFinished handler routes to work_finished.
  run_result_ = std::make_shared<window::CarryRun>();
  refresh_result_.reset();
  auto result = run_result_;
  // start_work runs the lambda on the main window's worker with the form and shell; false means
  // nothing was started.
  const bool started = main_.start_work([this, request, result](window::Form& f, window::Shell& s) {
    // The installation is this work's alone until it ends.
    platform::fs::InstallationLock lock;
    *result = window::run_carry_overs(
        f, s, request,
        [this](const window::CarryResult& r) {
          // The worker calls this from its own thread; queuing the call to this object keeps every
          // widget change on the GUI thread.
          QMetaObject::invokeMethod(
              this, [this, r] { show_result(r); }, Qt::QueuedConnection);
        },
        window::lock_gate(f, s, lock, window::GatedWork::CarryOver));
  });
  // The dialog is locked only once the worker has accepted the work.
  if (!started) return;
  start(text(riapri::tr("Carrying over...")));
}

void CarryOverDialog::refresh_clicked() {
  if (working_ || main_.running()) return;
  const std::vector<int> companies = ticked();
  if (companies.empty()) {
    message_->setText(text(riapri::tr("Tick at least one company.")));
    return;
  }
  refresh_result_ = std::make_shared<window::RefreshRun>();
  auto result = refresh_result_;
  const bool started =
      main_.start_work([this, companies, result](window::Form& f, window::Shell& s) {
        // The installation is this work's alone from the preview to the end
        // of the refresh: what the question shows is what is done.
        platform::fs::InstallationLock lock;
        *result = window::run_refreshes(
            f, s, companies,
            [this](const window::RefreshResult& r) {
              QMetaObject::invokeMethod(
                  this, [this, r] { show_refresh(r); }, Qt::QueuedConnection);
            },
            window::lock_gate(f, s, lock, window::GatedWork::CarryOver));
      });
  // Cleared on a failed start, so a later runFinished is not taken for a refresh.
  if (!started) {
    refresh_result_.reset();
    return;
  }
  start(text(riapri::tr("Reading what a refresh would change...")));
}

void CarryOverDialog::show_result(const window::CarryResult& r) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    // Every row whose stored company matches gets the result; rows of other companies keep theirs.
    if (item->data(0, Qt::UserRole).toInt() != r.company) continue;
    item->setText(kResultColumn, text(fill_in(riapri::tr("opening stock {1}; open items {2}"),
                                              {r.opening_stock, r.open_items})));
  }
}

void CarryOverDialog::show_refresh(const window::RefreshResult& r) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() == r.company)
      item->setText(kResultColumn, text(r.summary));
  }
}

void CarryOverDialog::refresh_finished() {
  // runFinished may come for work this dialog did not start; with working_ unset it is ignored.
  if (!working_) return;
  working_ = false;
  // The run is taken before load_states, which rebuilds every row and so wipes the results shown
  // so far; they are shown again from done_run below.
  const std::shared_ptr<window::RefreshRun> done_run = refresh_result_;
  refresh_result_.reset();
  load_states();
  close_->setEnabled(true);
  if (!done_run) return;
  std::string report;
  for (const window::RefreshResult& r : done_run->companies) {
    show_refresh(r);
    report += r.report;
  }
  // Company reports come first, then a blank line, then the run's overall report.
  if (!report.empty()) report += "\n";
  report_->setPlainText(QString::fromStdString(report + done_run->report));
  // Unconfirmed: the reports are still shown, but the message says nothing changed.
  if (!done_run->confirmed) {
    message_->setText(text(riapri::tr("Nothing was refreshed.")));
  } else {
    long long conflicts = 0;
    bool all_done = true;
    for (const window::RefreshResult& r : done_run->companies) {
      conflicts += r.conflicts;
      // Status 2 marks a company that was not refreshed; one is enough for the "not for every
      // company" message.
      all_done = all_done && r.status != 2;
    }
    // An incomplete company wins over conflicts, which win over the all-clear; three companies
    // with 1, 0 and 2 conflicts and none at status 2 give "Refresh done; 3 conflicts ...".
    message_->setText(
        !all_done ? text(riapri::tr("Refresh done, but not for every company: see each company's "
                                    "result and the report below."))
        : conflicts > 0
            ? text(fill_in(riapri::trn("Refresh done; {1} conflict left as the new year has it: "
                                       "see the report below.",
                                       "Refresh done; {1} conflicts left as the new year has "
                                       "them: see the report below.",
                                       static_cast<unsigned long>(conflicts)),
                           {std::to_string(conflicts)}))
            : text(riapri::tr("Refresh done; the carried figures are in line with the closing "
                              "year.")));
  }
  emit refreshFinished();
}

void CarryOverDialog::work_finished() {
  if (!working_) return;
  working_ = false;
  const std::shared_ptr<window::CarryRun> done_run = run_result_;
  // The list shows the archives as they are now, with this run's results.
  std::vector<window::CarryResult> results =
      done_run ? done_run->companies : std::vector<window::CarryResult>{};
  // load_states replaces every row, so the results copied above are applied to the new ones after
  // it.
  load_states();
  for (const auto& r : results) show_result(r);
  if (done_run) report_->setPlainText(QString::fromStdString(done_run->report));
  close_->setEnabled(true);
  // Without a run object a generic message is shown; otherwise carry_heading builds it from the
  // run and the reloaded states.
  message_->setText(done_run ? text(window::carry_heading(*done_run, states_))
                             : text(riapri::tr("Carry-overs done; see each company's result and "
                                               "the verification below.")));
  emit carryOversFinished();
}

void CarryOverDialog::reject() {
  if (working_) return;  // the work holds the form until it ends
  QDialog::reject();
}

}  // namespace riapri::gui
