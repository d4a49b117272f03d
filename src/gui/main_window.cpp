// Longer than most files on purpose: one class, the Qt view of the window
// model; most of it is build(), which lays out every control of the window
// table, and display(), which shows the model's state on them.

#include "gui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <clocale>
#include <cmath>
#include <utility>

#include "gui/carry_over_dialog.h"
#include "gui/event_list_model.h"
#include "gui/event_list_view.h"
#include "gui/guide.h"
#include "gui/pictures.h"
#include "gui/qt_shell.h"
#include "gui/restore_dialog.h"
#include "gui/verification_dialog.h"
#include "platform/os/translation.h"
#include "session/date_gate.h"
#include "window/controls.h"
#include "window/load_step.h"
#include "window/procedure_error.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {

using window::Background;
using window::ControlInfo;
using window::ControlKind;
using window::Foreground;

int twips_to_pixels(int twips, qreal dpi) {
  return static_cast<int>(std::lround(twips / 15.0 * dpi / 96.0));
}

namespace {

QColor colour(window::Rgb c) { return QColor(c.red, c.green, c.blue); }

// Where the copy progress bar sits in Picture1, under the step boxes and
// beside the progress label (twips).
constexpr int kBarLeft = 5280, kBarTop = 1410, kBarWidth = 4215, kBarHeight = 240;

// The buttons of the dialogs, in the free column between the status frame
// and cmdChiudi, as wide as cmdChiudi (twips).
constexpr int kExtraLeft = 10320, kExtraTop = 7320, kExtraWidth = 1695, kExtraHeight = 375,
              kExtraStep = 480;

void apply_look(QWidget* w, const ControlInfo& info) {
  QPalette pal = w->palette();
  switch (info.foreground) {
    case Foreground::Default:
      break;
    case Foreground::White:
      // Text stays as it is: a check box draws its tick in it, on white.
      pal.setColor(QPalette::WindowText, colour(window::kWhite));
      pal.setColor(QPalette::ButtonText, colour(window::kWhite));
      break;
    case Foreground::DarkBlue:
      pal.setColor(QPalette::Text, colour(window::kDarkBlue));
      break;
    case Foreground::Highlight:
      pal.setColor(QPalette::Text, pal.color(QPalette::Active, QPalette::Highlight));
      break;
  }
  switch (info.background) {
    case Background::Default:
      break;
    case Background::Transparent:
      w->setAutoFillBackground(false);
      break;
    case Background::Orange:
      pal.setColor(QPalette::Window, colour(window::kOrange));
      w->setAutoFillBackground(true);
      break;
    case Background::Blue:
      pal.setColor(QPalette::Window, colour(window::kPureBlue));
      w->setAutoFillBackground(true);
      break;
  }
  if (info.kind == ControlKind::CheckBox) {
    // A disabled box keeps a dark tick on a white square, readable on the
    // orange (the default is grey on light grey).
    pal.setColor(QPalette::Disabled, QPalette::Text, colour(window::kDarkBlue));
    pal.setColor(QPalette::Disabled, QPalette::Base, colour(window::kWhite));
  }
  // Buttons fill with their Button colour unless told otherwise.
  if (info.background != Background::Default) w->setBackgroundRole(QPalette::Window);
  w->setPalette(pal);
  if (info.bold) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
  }
}

Qt::Alignment horizontal_alignment(const ControlInfo& info) {
  if (info.centred) return Qt::AlignHCenter;
  if (info.right_aligned) return Qt::AlignRight;
  return Qt::AlignLeft;
}

Qt::CheckState check_state(int value) {
  if (value == 1) return Qt::Checked;
  if (value == 2) return Qt::PartiallyChecked;
  return Qt::Unchecked;
}

// The window's font: the product's small sans serif where the machine has
// it, else the narrowest of the common ones.
QFont window_font(const QFont& base) {
  QFont f = base;
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed"),
                 QStringLiteral("Helvetica")});
  f.setPointSizeF(8.25);
  return f;
}

// Shrinks the font of a fixed caption that would not fit its control on
// one line (fonts are wider here than the product's own), down to 6 points.
void fit_caption(QWidget* w, const QString& caption, int extra) {
  if (caption.isEmpty()) return;
  QFont f = w->font();
  while (f.pointSizeF() > 6.0 && QFontMetrics(f).horizontalAdvance(caption) + extra > w->width()) {
    f.setPointSizeF(f.pointSizeF() - 0.25);
  }
  if (f != w->font()) w->setFont(f);
}

void set_label_text(QLabel* l, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (l->text() != t) l->setText(t);
}

}  // namespace

MainWindow::MainWindow(window::Form& form, ExecuteHandler on_execute, QWidget* parent)
    : QWidget(parent), form_(form), on_execute_(std::move(on_execute)) {
  // Qt's application takes every category of the C library's locale from
  // the environment; the work this window starts writes numbers into SQL
  // and files, in their C forms ("0.001", never "0,001"). Texts follow
  // LC_MESSAGES, Qt's own forms its QLocale.
  std::setlocale(LC_NUMERIC, "C");
  open_guide_on_f1(this);
  shell_ = std::make_unique<QtShell>(
      this,
      [this](std::uint64_t done, std::uint64_t total) {
        const int permille = total == 0 ? 0 : static_cast<int>(done * 1000 / total);
        copy_bar_->setValue(std::min(permille, 1000));
        // Hidden until there is something to measure: empty, it looked like a
        // text field.
        if (copy_bar_->isHidden()) copy_bar_->show();
      },
      &calls_);
  build();

  // The form reports on the thread that changes it: the GUI thread repaints
  // at once, a run's worker queues what it reports.
  form_.on_changed = [this] {
    if (calls_.on_gui_thread()) return refresh();
    reported_.update([shown = shown_of(form_)](Reported& r) { r.shown = shown; });
  };
  form_.events().on_appended = [this](const std::string& line) {
    if (calls_.on_gui_thread()) return events_model_->append({line});
    reported_.update([&line](Reported& r) { r.lines.push_back(line); });
  };
  form_.events().on_log_failure = [this](const std::string& message) {
    shell_->message_box(message, window::Buttons::OK, window::Icon::Exclamation, "");
  };
  refresh();
  centre_on_screen();
}

MainWindow::~MainWindow() {
  // A run still working finishes without the window: nothing more is
  // queued to it and a box it asks for gets the dismissed answer.
  calls_.close();
  if (worker_) worker_->wait();
  form_.on_changed = nullptr;
  form_.events().on_appended = nullptr;
  form_.events().on_log_failure = nullptr;
}

window::Shell& MainWindow::shell() { return *shell_; }

QWidget* MainWindow::control_widget(std::string_view name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::build() {
  const qreal dpi = logicalDpiY();
  auto px = [dpi](int twips) { return twips_to_pixels(twips, dpi); };

  setObjectName(QStringLiteral("frmRiapri"));
  setWindowIcon(window_icon());
  setFixedSize(px(window::kClientWidth), px(window::kClientHeight));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colour(window::kOrange));
  setPalette(pal);
  setAutoFillBackground(true);
  setFont(window_font(font()));

  for (const ControlInfo& info : window::control_table()) {
    QWidget* parent = this;
    if (info.parent == window::ControlParent::Frame1) parent = widgets_.at("Frame1");
    if (info.parent == window::ControlParent::Picture1) parent = widgets_.at("Picture1");
    const QString caption = QString::fromUtf8(info.caption.data(), info.caption.size());

    QWidget* w = nullptr;
    switch (info.kind) {
      case ControlKind::Label: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);  // a company name is never markup
        l->setWordWrap(true);
        l->setAlignment(horizontal_alignment(info) | Qt::AlignTop);
        if (info.bordered) {
          l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
          l->setLineWidth(1);
        }
        w = l;
        break;
      }
      case ControlKind::ComboBox: {
        auto* c = new QComboBox(parent);
        for (std::string_view entry : window::source_entries()) {
          c->addItem(QString::fromUtf8(entry.data(), entry.size()));
        }
        connect(c, &QComboBox::activated, this, [this](int index) {
          if (refuse_input()) return;
          form_.cmbSorgente_index = index;
          form_.cmbSorgente.caption = std::string(window::source_entries()[index]);
        });
        w = c;
        break;
      }
      case ControlKind::TextBox: {
        auto* t = new QLineEdit(parent);
        t->setAlignment(horizontal_alignment(info));
        window::Control* model = window::control(form_, info.name);
        connect(t, &QLineEdit::textEdited, this, [this, model](const QString& text) {
          if (!refuse_input()) model->caption = text.toStdString();
        });
        w = t;
        break;
      }
      case ControlKind::Button: {
        auto* b = new QPushButton(caption, parent);
        if (info.name == "cmd") {
          connect(b, &QPushButton::clicked, this, &MainWindow::execute_clicked);
        } else {
          connect(b, &QPushButton::clicked, this, &MainWindow::close_clicked);
        }
        w = b;
        break;
      }
      case ControlKind::Picture: {
        auto* l = new QLabel(parent);
        l->setPixmap(logo_picture(QSize(px(info.width), px(info.height))));
        w = l;
        break;
      }
      case ControlKind::CheckBox: {
        auto* c = new QCheckBox(caption, parent);
        window::Control* model = window::control(form_, info.name);
        connect(c, &QCheckBox::clicked, this, [this, model](bool checked) {
          if (!refuse_input()) model->value = checked ? 1 : 0;
        });
        w = c;
        break;
      }
      case ControlKind::ListBox: {
        auto* v = new EventListView(parent);
        events_model_ = new EventListModel(form_.events().lines(), v);
        v->setModel(events_model_);
        events_view_ = v;
        w = v;
        break;
      }
      case ControlKind::Frame:
        w = new QGroupBox(caption, parent);
        break;
      case ControlKind::Panel:
        w = new QWidget(parent);
        break;
    }
    w->setObjectName(QString::fromUtf8(info.name.data(), info.name.size()));
    w->setGeometry(px(info.left), px(info.top), px(info.width), px(info.height));
    apply_look(w, info);
    if (info.kind == ControlKind::Label) fit_caption(w, caption, 2);
    if (info.kind == ControlKind::CheckBox) {
      QStyleOptionButton opt;
      opt.initFrom(w);
      fit_caption(w, caption,
                  style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, w) +
                      style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, w) + 2);
    }
    widgets_.emplace(std::string(info.name), w);
    if (info.name == "lblArt") {
      progress_label_ = static_cast<QLabel*>(w);
    } else {
      bindings_.push_back({&info, w, window::control(form_, info.name)});
    }
  }

  copy_bar_ = new QProgressBar(widgets_.at("Picture1"));
  copy_bar_->setObjectName(QStringLiteral("copyProgress"));
  copy_bar_->setRange(0, 1000);
  copy_bar_->setValue(0);
  // Qt puts the percentage in place of %p.
  copy_bar_->setFormat(
      QString::fromStdString(fill_in(riapri::tr("copying the archives: {1}%"), {"%p"})));
  copy_bar_->setTextVisible(true);
  copy_bar_->setAlignment(Qt::AlignCenter);
  copy_bar_->setGeometry(px(kBarLeft), px(kBarTop), px(kBarWidth), px(kBarHeight));
  copy_bar_->hide();

  struct Extra {
    const char* name;
    const char* caption;
    void (MainWindow::*open)();
  };
  const Extra extras[] = {
      {"cmdRiporti", "&Riporti di apertura...", &MainWindow::open_carry_overs},
      {"cmdVerifica", "&Verifica", &MainWindow::open_verification},
      {"cmdRipristina", "Ri&pristina...", &MainWindow::open_restore},
  };
  int top = kExtraTop;
  for (const Extra& e : extras) {
    auto* b = new QPushButton(QString::fromUtf8(e.caption), this);
    b->setObjectName(QString::fromUtf8(e.name));
    b->setGeometry(px(kExtraLeft), px(top), px(kExtraWidth), px(kExtraHeight));
    fit_caption(b, b->text().remove(QLatin1Char('&')), 8);
    connect(b, &QPushButton::clicked, this, e.open);
    extra_buttons_.push_back(b);
    widgets_.emplace(e.name, b);
    top += kExtraStep;
  }
  // Tab goes along the layout: top row left to right, the list, the Arvex
  // box, the dialog buttons down the right column, then cmdChiudi.
  QWidget* previous = nullptr;
  for (const char* name : {"cmbSorgente", "txtDbOld", "txtDbNew", "cmd", "lstEventi", "chkArvex"}) {
    QWidget* w = widgets_.at(name);
    if (previous != nullptr) setTabOrder(previous, w);
    previous = w;
  }
  for (QPushButton* b : extra_buttons_) {
    setTabOrder(previous, b);
    previous = b;
  }
  setTabOrder(previous, widgets_.at("cmdChiudi"));

  // The grey button alone does not say why: the date gate's reason, and
  // what can be done on this date.
  if (!form_.cmd.enabled && form_.env().clock != nullptr) {
    const session::DateGate gate = session::date_gate(form_.env().clock->now(), form_.env().years);
    if (gate.today == session::DateGate::Today::Before) {
      widgets_.at("cmd")->setToolTip(QString::fromStdString(
          fill_in(riapri::tr("Today ({1}) is before the new year {2}: it can be opened from {3}"),
                  {gate.date, std::to_string(gate.new_year),
                   platform::os::date_text(gate.new_year, 1, 1)})));
    } else if (gate.today == session::DateGate::Today::After) {
      widgets_.at("cmd")->setToolTip(QString::fromStdString(
          fill_in(riapri::tr("Today ({1}) is past the new year {2}: to open the year {3} start "
                             "riapri with --closing-year {4}"),
                  {gate.date, std::to_string(gate.new_year), std::to_string(gate.current_year),
                   std::to_string(gate.current_year - 1)})));
    }
  }
}

MainWindow::Shown MainWindow::shown_of(const window::Form& form) const {
  Shown shown{form.caption, form.progress(), form.cmbSorgente_index, {}};
  shown.controls.reserve(bindings_.size());
  for (const Binding& bound : bindings_) {
    shown.controls.push_back(bound.control ? *bound.control : window::Control{});
  }
  return shown;
}

void MainWindow::refresh() {
  if (!running()) shown_ = shown_of(form_);
  display(shown_);
  show_extra_buttons();
}

void MainWindow::show_extra_buttons() {
  const bool free = !running() && !end_status_;
  for (QPushButton* b : extra_buttons_) {
    if (b->isEnabled() != free) b->setEnabled(free);
  }
}

void MainWindow::show_reported(Reported reported) {
  events_model_->append(std::move(reported.lines));
  if (!reported.shown) return;
  shown_ = std::move(*reported.shown);
  display(shown_);
}

bool MainWindow::refuse_input() {
  if (!running()) return false;
  display(shown_);
  return true;
}

void MainWindow::display(const Shown& shown) {
  const QString title = QString::fromStdString(shown.caption);
  if (windowTitle() != title) setWindowTitle(title);

  set_label_text(progress_label_, shown.progress);
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const Binding& bound = bindings_[i];
    if (bound.control == nullptr) continue;
    const window::Control* c = &shown.controls[i];
    const ControlInfo& info = *bound.info;
    QWidget* w = bound.widget;
    if (w->isEnabled() != c->enabled) w->setEnabled(c->enabled);
    if (w->isHidden() == c->visible) w->setHidden(!c->visible);
    const QString text = QString::fromStdString(c->caption);
    switch (info.kind) {
      case ControlKind::Label:
        set_label_text(static_cast<QLabel*>(w), c->caption);
        break;
      case ControlKind::Button: {
        auto* b = static_cast<QPushButton*>(w);
        if (b->text() != text) b->setText(text);
        break;
      }
      case ControlKind::CheckBox: {
        auto* b = static_cast<QCheckBox*>(w);
        if (b->text() != text) b->setText(text);
        const Qt::CheckState state = check_state(c->value);
        if (state == Qt::PartiallyChecked) b->setTristate(true);
        if (b->checkState() != state) b->setCheckState(state);
        break;
      }
      case ControlKind::TextBox: {
        auto* t = static_cast<QLineEdit*>(w);
        if (t->text() != text) t->setText(text);
        if (t->isReadOnly() != c->locked) t->setReadOnly(c->locked);
        break;
      }
      case ControlKind::Frame: {
        auto* g = static_cast<QGroupBox*>(w);
        if (g->title() != text) g->setTitle(text);
        break;
      }
      case ControlKind::ComboBox: {
        auto* b = static_cast<QComboBox*>(w);
        if (b->currentIndex() != shown.source_index) b->setCurrentIndex(shown.source_index);
        break;
      }
      case ControlKind::Picture:
      case ControlKind::ListBox:
      case ControlKind::Panel:
        break;
    }
  }
}

void MainWindow::centre_on_screen() {
  const QScreen* s = screen();
  if (s == nullptr) return;
  const QRect area = s->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::execute_clicked() {
  if (running() || end_status_) return;
  // Left open across the end of a year, the window works with today's years.
  if (window::settle_years_again(form_) && !form_.cmd.enabled) return;
  if (on_execute_) start_work(on_execute_);
}

bool MainWindow::start_work(Work work) {
  if (running() || end_status_) return false;
  run_end_status_.reset();
  run_escape_ = nullptr;
  worker_.reset(QThread::create([this, work = std::move(work)] {
    try {
      work(form_, *shell_);
    } catch (const window::ProgramEnd& e) {
      run_end_status_ = e.status;
    } catch (const std::exception& e) {
      window::report_escaped_error(form_, *shell_, e, "cmd_Click");
    } catch (...) {
      run_escape_ = std::current_exception();
    }
  }));
  // Queued: QThread::finished is emitted on the worker.
  connect(worker_.get(), &QThread::finished, this, &MainWindow::run_finished, Qt::QueuedConnection);
  show_extra_buttons();
  worker_->start();
  return true;
}

void MainWindow::open_carry_overs() {
  if (running() || end_status_) return;
  CarryOverDialog dialog(*this);
  dialog.exec();
}

void MainWindow::open_verification() {
  if (running() || end_status_) return;
  VerificationDialog dialog(*this);
  dialog.exec();
}

void MainWindow::open_restore() {
  if (running() || end_status_) return;
  RestoreDialog dialog(*this);
  dialog.exec();
}

void MainWindow::run_finished() {
  worker_->wait();
  worker_.reset();
  refresh();
  emit runFinished();
  if (run_escape_) std::rethrow_exception(std::exchange(run_escape_, nullptr));
  if (run_end_status_) {
    end_program(*run_end_status_);
  } else if (close_pending_) {
    close();
  }
}

void MainWindow::close_clicked() {
  if (!running()) end_program(0);
}

void MainWindow::end_program(int status) {
  end_status_ = status;
  shell_->set_pointer(window::Pointer::Default);
  emit programEnded(status);
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (end_status_) {
    event->accept();  // the program ends
    return;
  }
  if (running()) {
    // The run may be inside a transaction: close once it has ended.
    close_pending_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace riapri::gui
