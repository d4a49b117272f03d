#include "gui/qt_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <utility>

#include "operation/shown_text.h"
#include "platform/os/translation.h"

namespace riapri::gui {

using window::Answer;
using window::Buttons;
using window::Icon;

namespace {

// A box's text or details: their lines (ended by LF or CR LF), each shown
// escaped.
QString shown_box_text(const std::string& text) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find('\n', from);
    std::string_view line =
        std::string_view(text).substr(from, at == std::string::npos ? at : at - from);
    const bool cr = at != std::string::npos && !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    out += operation::shown(line);
    if (at == std::string::npos) break;
    out += cr ? "\r\n" : "\n";
    from = at + 1;
  }
  return QString::fromStdString(out);
}

QMessageBox::StandardButtons standard_buttons(Buttons b) {
  switch (b) {
    case Buttons::OK:
      return QMessageBox::Ok;
    case Buttons::OKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon standard_icon(Icon i) {
  switch (i) {
    case Icon::None:
      return QMessageBox::NoIcon;
    case Icon::Critical:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

// A box dismissed without a button (Escape, close box) gives the answer that
// goes no further: No, or Cancel, or OK for a box that has only OK.
Answer dismissed_answer(Buttons b) {
  switch (b) {
    case Buttons::OK:
      return Answer::OK;
    case Buttons::OKCancel:
    case Buttons::YesNoCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      return Answer::No;
  }
  return Answer::OK;
}

// Qt's own texts (the standard buttons, "Show Details...") in the language
// of riapri's texts, from Qt's translations; loaded again when that language
// changed since the last shell was made.
void install_qt_translations() {
  static QTranslator* qt_texts = nullptr;
  static std::string loaded;
  if (QCoreApplication::instance() == nullptr) return;
  const std::string language = platform::os::language();
  if (qt_texts != nullptr && language == loaded) return;
  if (qt_texts != nullptr) QCoreApplication::removeTranslator(qt_texts);
  delete qt_texts;
  qt_texts = new QTranslator(QCoreApplication::instance());
  loaded = language;
  if (qt_texts->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt_texts);
  }
}

}  // namespace

QtShell::QtShell(QWidget* window, ProgressSink progress, GuiCalls* worker_calls)
    : worker_calls_(worker_calls), window_(window), progress_(std::move(progress)) {
  if (worker_calls_ != nullptr) {
    worker_copied_ = std::make_unique<PendingUpdate<std::pair<std::uint64_t, std::uint64_t>>>(
        *worker_calls_,
        [this](std::pair<std::uint64_t, std::uint64_t> p) { copy_progress(p.first, p.second); });
  }
  install_qt_translations();
}

QtShell::~QtShell() {
  if (hourglass_) QApplication::restoreOverrideCursor();
}

Answer QtShell::message_box(const std::string& text, Buttons buttons, Icon icon,
                            const std::string& title) {
  if (from_worker()) {
    Answer answer = dismissed_answer(buttons);
    worker_calls_->call([&] { answer = message_box(text, buttons, icon, title); });
    return answer;
  }
  // A question the plan refuses is no question: the box says why the run
  // cannot go ahead and offers OK alone; the answer is No.
  const bool refused = !yes_refused_.empty() && buttons == Buttons::YesNo;
  const std::string shown =
      refused ? fill_in(riapri::tr("The run cannot go ahead: {1}"), {yes_refused_}) : text;
  QMessageBox box(refused ? QMessageBox::Warning : standard_icon(icon),
                  QString::fromStdString(title.empty() ? std::string(window::kAppTitle) : title),
                  shown_box_text(shown), refused ? QMessageBox::Ok : standard_buttons(buttons),
                  window_.data());
  yes_refused_.clear();
  box.setTextFormat(Qt::PlainText);
  if (!detail_.empty()) {
    box.setDetailedText(shown_box_text(detail_));
    detail_.clear();
  }
  // A question defaults to its safe answer: Enter and Esc both say No (Esc
  // cancels where there is Cancel), so a habit never deletes, replaces or
  // adds anything twice.
  if (!refused && (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel)) {
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
  } else {
    box.setDefaultButton(QMessageBox::Ok);
  }
  // The hourglass must not hide the arrow the user needs to answer.
  const bool lift = hourglass_;
  if (lift) QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int clicked = box.exec();
  if (lift) QApplication::restoreOverrideCursor();
  if (refused) return Answer::No;
  switch (clicked) {
    case QMessageBox::Ok:
      return Answer::OK;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return dismissed_answer(buttons);
  }
}

window::NextStep QtShell::offer_next_step(const std::string& text, Icon icon,
                                          const std::string& title,
                                          const std::vector<window::NextStep>& steps) {
  if (from_worker()) {
    window::NextStep chosen = window::NextStep::None;
    worker_calls_->call([&] { chosen = offer_next_step(text, icon, title, steps); });
    return chosen;
  }
  if (steps.empty()) {
    message_box(text, Buttons::OK, icon, title);
    return window::NextStep::None;
  }
  QMessageBox box(standard_icon(icon),
                  QString::fromStdString(title.empty() ? std::string(window::kAppTitle) : title),
                  shown_box_text(text), QMessageBox::Close, window_.data());
  box.setTextFormat(Qt::PlainText);
  if (!detail_.empty()) {
    box.setDetailedText(shown_box_text(detail_));
    detail_.clear();
  }
  std::vector<std::pair<QAbstractButton*, window::NextStep>> offered;
  for (window::NextStep step : steps) {
    offered.emplace_back(
        box.addButton(QString::fromUtf8(window::next_step_caption(step)), QMessageBox::AcceptRole),
        step);
  }
  // Enter and Esc close the box: a step is taken only when it is clicked.
  box.setDefaultButton(QMessageBox::Close);
  box.setEscapeButton(QMessageBox::Close);
  const bool lift = hourglass_;
  if (lift) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (lift) QApplication::restoreOverrideCursor();
  for (const auto& [button, step] : offered) {
    if (box.clickedButton() == button) return step;
  }
  return window::NextStep::None;
}

void QtShell::set_pointer(window::Pointer p) {
  if (from_worker()) return worker_calls_->post([this, p] { set_pointer(p); });
  const bool want = p == window::Pointer::Hourglass;
  if (want == hourglass_) return;
  if (want) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  hourglass_ = want;
}

void QtShell::end_program(int status) { throw window::ProgramEnd{status}; }

void QtShell::close_main_window() {
  if (from_worker()) return worker_calls_->post([this] { close_main_window(); });
  if (!window_) return;
  QPointer<QWidget> w = window_;
  QTimer::singleShot(0, w.data(), [w] {
    if (w) w->close();
  });
}

void QtShell::explain_next_box(const std::string& cause) {
  if (from_worker()) return worker_calls_->post([this, cause] { explain_next_box(cause); });
  detail_ = cause;
}

void QtShell::refuse_yes_on_next_box(const std::string& reason) {
  if (from_worker()) {
    return worker_calls_->post([this, reason] { refuse_yes_on_next_box(reason); });
  }
  yes_refused_ = reason;
}

void QtShell::copy_progress(std::uint64_t done, std::uint64_t total) {
  if (from_worker()) return worker_copied_->update([&](auto& p) { p = {done, total}; });
  if (progress_) progress_(done, total);
}

}  // namespace riapri::gui
