#pragma once

#include <QWidget>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/gui_calls.h"
#include "window/form.h"
#include "window/shell.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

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
//  - cmd runs `on_execute` with the form and the window's shell on a worker
//    thread, one run at a time. While it runs the form is the worker's: the
//    window shows what the run reports through queued calls (each change of
//    the form, each new event line, the copy progress), shows the boxes it
//    asks for and keeps answering the user; input to the form and both
//    buttons do nothing. When the run has ended the form is the window's
//    again and the window shows its final state;
//  - cmdChiudi ends the program at once;
//  - three buttons beside the status panel open the carry-overs ("Riporti
//    di apertura"), the verification ("Verifica") and the restore
//    ("Ripristina...") dialogs, whose work runs on the same worker, one
//    work at a time (start_work); they are disabled while a work runs;
//  - the box that ends a work may offer the next step as a button: the
//    window opens that step's dialog once the work has ended;
//  - the close box closes the window; while a run works
//    the close waits until it has ended.
// Ending the program emits programEnded(status) and hides the window; the
// owner of the event loop ends it (run_window() does).
class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  using ExecuteHandler = std::function<void(window::Form&, window::Shell&)>;

  MainWindow(window::Form& form, ExecuteHandler on_execute, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The shell the run is given: usable from the GUI thread and the worker.
  window::Shell& shell();

  // True iff a run started by cmd, or a dialog's work, is working.
  bool running() const { return worker_ != nullptr; }

  // Runs `work` with the form and the window's shell on the worker thread,
  // as cmd runs the rollover; runFinished() follows when it has ended.
  // Returns false, running nothing, while another work runs or once the
  // program has ended.
  using Work = std::function<void(window::Form&, window::Shell&)>;
  bool start_work(Work work);

  // The form, for a dialog to read while no work runs.
  window::Form& form() { return form_; }

  // The widget of control `name` (as in the control table), or nullptr.
  QWidget* control_widget(std::string_view name) const;
  EventListView* event_list() const { return events_view_; }
  QProgressBar* copy_bar() const { return copy_bar_; }
  EventListModel* event_model() const { return events_model_; }

  // The status the program ended with, once it has.
  std::optional<int> end_status() const { return end_status_; }

  // Copies the model into the widgets (while a run works, what it last
  // reported).
  void refresh();

  // Centres the window on its screen.
  void centre_on_screen();

 signals:
  void programEnded(int status);
  // A run has ended and the window shows its final state.
  void runFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the widgets show of the form: its caption and progress, the source
  // choice and the state of each bound control (in the order of bindings_).
  struct Shown {
    std::string caption;
    std::string progress;
    int source_index = -1;
    std::vector<window::Control> controls;
  };
  // What a run has reported and the window has not shown yet.
  struct Reported {
    std::vector<std::string> lines;
    std::optional<Shown> shown;
  };

  void build();
  Shown shown_of(const window::Form& form) const;
  void display(const Shown& shown);
  void show_reported(Reported reported);
  // Puts the widgets back as shown when a run owns the form; true iff it did.
  bool refuse_input();
  void execute_clicked();
  void open_carry_overs();
  void open_verification();
  void open_printed_report();
  void open_restore();
  // The dialog of the step the box that ended the last work offered and the
  // user chose (form.next_step), once that work has ended.
  void open_next_step();
  void show_extra_buttons();
  void run_finished();
  void close_clicked();
  void end_program(int status);

  window::Form& form_;
  ExecuteHandler on_execute_;
  GuiCalls calls_{this};
  std::unique_ptr<QtShell> shell_;
  PendingUpdate<Reported> reported_{calls_, [this](Reported r) { show_reported(std::move(r)); }};
  // The run, and how it ended: the status it asked the program to end with,
  // or an exception that was not the run's to trap.
  std::unique_ptr<QThread> worker_;
  std::optional<int> run_end_status_;
  std::exception_ptr run_escape_;
  Shown shown_;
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
  std::vector<QPushButton*> extra_buttons_;
  bool close_pending_ = false;
  std::optional<int> end_status_;
};

}  // namespace riapri::gui
