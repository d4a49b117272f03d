/*
 * Shows a blocking critical box with plain, selectable text, creating a QApplication first when
 * the process has none.
 */
#include "gui/start_failure_box.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "gui/pictures.h"
#include "window/shell.h"

namespace riapri::gui {

void show_start_failure_box(const std::string& text, QWidget* parent) {
  // Static because a QApplication keeps referring to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "riapri";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  // The application made here is destroyed on return, after the box has closed.
  if (QApplication::instance() == nullptr) app = std::make_unique<QApplication>(argc, argv);
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(window::kAppTitle),
                  QString::fromStdString(text), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("startFailure"));
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.setWindowIcon(window_icon());
  box.exec();
}

}  // namespace riapri::gui
