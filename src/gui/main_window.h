#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/form.h"
#include "window/shell.h"

class QCloseEvent;
class QLabel;
class QProgressBar;

namespace riapri::window {
struct ControlInfo;
}

namespace riapri::gui {

class EventListModel;
class EventListView;
class QtShell;

// Pixels of `twips` at `dpi` logical dots per inch (15 twips to a pixel at 96).
int twips_to_pixels(int twips, qreal dpi);

// The window: a view of a window::Form. Every control of the control table
// is a child widget named after it (objectName), at its position and size,
// with its look; the widgets mirror the model after every change of it and
// forward the user's input (source choice, Arvex box) to it. It holds no
// logic of its own:
//  - cmd calls `on_execute` with the form and the window's shell;
//  - cmdChiudi ends the program at once (no closing step);
//  - the close box runs the closing step, then closes; while `on_execute`
//    runs the close waits until it returns.
// Ending the program emits programEnded(status) and hides the window; the
// owner of the event loop ends it (run_window() does).
class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  using ExecuteHandler = std::function<void(window::Form&, window::Shell&)>;

  MainWindow(window::Form& form, ExecuteHandler on_execute, QWidget* parent = nullptr);
  ~MainWindow() override;

  window::Shell& shell();
  QtShell& qt_shell() { return *shell_; }

  // The widget of control `name` (as in the control table), or nullptr.
  QWidget* control_widget(std::string_view name) const;
  EventListView* event_list() const { return events_view_; }
  QProgressBar* copy_bar() const { return copy_bar_; }
  EventListModel* event_model() const { return events_model_; }

  // The status the program ended with, once it has.
  std::optional<int> end_status() const { return end_status_; }

  // Copies the model into the widgets.
  void refresh();

  // Centres the window on its screen.
  void centre_on_screen();

 signals:
  void programEnded(int status);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void execute_clicked();
  void close_clicked();
  // Runs `action`, ending the program if it asks to.
  void guarded(const std::function<void()>& action);
  void end_program(int status);

  window::Form& form_;
  ExecuteHandler on_execute_;
  std::unique_ptr<QtShell> shell_;
  // Each control's widget and model member, bound once so that a refresh
  // looks nothing up.
  struct Binding {
    const window::ControlInfo* info;
    QWidget* widget;
    const window::Control* control;  // null: no state of its own
  };
  std::map<std::string, QWidget*, std::less<>> widgets_;
  std::vector<Binding> bindings_;
  QLabel* progress_label_ = nullptr;
  EventListView* events_view_ = nullptr;
  EventListModel* events_model_ = nullptr;
  QProgressBar* copy_bar_ = nullptr;
  bool busy_ = false;
  bool close_pending_ = false;
  std::optional<int> end_status_;
};

}  // namespace riapri::gui
