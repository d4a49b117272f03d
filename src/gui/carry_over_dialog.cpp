#include "gui/carry_over_dialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/main_window.h"
#include "platform/os/translation.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

CarryOverDialog::CarryOverDialog(MainWindow& main) : QDialog(&main), main_(main) {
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

  again_ = new QCheckBox(
      text(riapri::tr("Carry open items already carried &again: they are added twice")), this);
  again_->setObjectName(QStringLiteral("again"));
  layout->addWidget(again_);

  auto* report_label = new QLabel(text(riapri::tr("&Verification of these companies:")), this);
  report_ = make_report_view(*this);
  report_label->setBuddy(report_);
  layout->addWidget(report_label);
  layout->addWidget(report_, 1);

  close_ = add_button_row(*this, *layout, {{text(riapri::tr("&Carry over")), "run", &run_}});
  connect(run_, &QPushButton::clicked, this, &CarryOverDialog::run_clicked);
  connect(&main_, &MainWindow::runFinished, this, &CarryOverDialog::work_finished);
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
  if (const std::string why = window::try_settle_installation(form); !why.empty()) {
    message_->setText(text(fill_in(riapri::tr("The installation cannot be read: {1}"), {why})));
    run_->setEnabled(false);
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
      const bool pending = !s.opening_stock_done() || !s.open_items;
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, pending ? Qt::Checked : Qt::Unchecked);
    } else {
      item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
  }
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  run_->setEnabled(!states_.empty());
}

void CarryOverDialog::run_clicked() {
  if (working_ || main_.running()) return;
  window::CarryRequest request;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked) {
      request.companies.push_back(item->data(0, Qt::UserRole).toInt());
    }
  }
  if (request.companies.empty()) {
    message_->setText(text(riapri::tr("Tick at least one company.")));
    return;
  }
  if (again_->isChecked()) {
    const std::string question =
        window::again_question(states_, request.companies, main_.form().env().years.next());
    if (!question.empty()) {
      if (main_.shell().message_box(question, window::Buttons::YesNo, window::Icon::Question,
                                    window::kProductTitle) != window::Answer::Yes) {
        return;
      }
      request.again = true;
    }
  }
  run_result_ = std::make_shared<window::CarryRun>();
  auto result = run_result_;
  const bool started = main_.start_work([this, request, result](window::Form& f, window::Shell& s) {
    // The installation is this work's alone until it ends.
    platform::fs::InstallationLock lock;
    *result = window::run_carry_overs(
        f, s, request,
        [this](const window::CarryResult& r) {
          QMetaObject::invokeMethod(
              this, [this, r] { show_result(r); }, Qt::QueuedConnection);
        },
        window::lock_gate(f, s, lock, window::GatedWork::CarryOver));
  });
  if (!started) return;
  working_ = true;
  run_->setEnabled(false);
  close_->setEnabled(false);
  again_->setEnabled(false);
  report_->clear();
  message_->setText(text(riapri::tr("Carrying over...")));
}

void CarryOverDialog::show_result(const window::CarryResult& r) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() != r.company) continue;
    item->setText(kResultColumn, text(fill_in(riapri::tr("opening stock {1}; open items {2}"),
                                              {r.opening_stock, r.open_items})));
  }
}

void CarryOverDialog::work_finished() {
  if (!working_) return;
  working_ = false;
  const std::shared_ptr<window::CarryRun> done_run = run_result_;
  // The list shows the archives as they are now, with this run's results.
  std::vector<window::CarryResult> results =
      done_run ? done_run->companies : std::vector<window::CarryResult>{};
  load_states();
  for (const auto& r : results) show_result(r);
  if (done_run) report_->setPlainText(QString::fromStdString(done_run->report));
  again_->setEnabled(true);
  again_->setChecked(false);
  close_->setEnabled(true);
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
