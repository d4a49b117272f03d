/*
 * Loads the form, builds the main window around it and runs the event loop, making a QApplication
 * only when the process has none. The window's programEnded signal, when it comes, ends the loop
 * and sets the returned status.
 */
#include "gui/run_window.h"

#include <QApplication>
#include <QStyleFactory>
#include <memory>
#include <optional>

#include "gui/main_window.h"
#include "window/load_step.h"

namespace riapri::gui {

int run_window(window::Form& form, std::function<void(window::Form&, window::Shell&)> on_execute,
               int& argc, char** argv, const std::function<void(window::Form&)>& after_load) {
  std::unique_ptr<QApplication> app;
  if (QApplication::instance() == nullptr) {
    app = std::make_unique<QApplication>(argc, argv);
    // Fusion honours the window's colours on every platform.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
      QApplication::setStyle(fusion);
    }
  }
  window::load_form(form);
  if (after_load) after_load(form);
  MainWindow w(form, std::move(on_execute));
  // Set only when the program ends itself, so a close by the close box falls back to exec()'s own
  // result.
  std::optional<int> status;
  QObject::connect(&w, &MainWindow::programEnded, [&status](int s) {
    status = s;
    QCoreApplication::exit(s);
  });
  w.show();
  const int rc = QApplication::exec();
  return status.value_or(rc);
}

}  // namespace riapri::gui
