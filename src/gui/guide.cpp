/*
 * Binds F1 in a window to open the guide's local page, through an opener held in one
 * function-local static that set_url_opener replaces and every shortcut reads at the moment F1 is
 * pressed.
 */
#include "gui/guide.h"

#include <QDesktopServices>
#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <utility>

#include "platform/os/sibling_program.h"

namespace riapri::gui {

namespace {

UrlOpener& opener() {
  static UrlOpener current;
  return current;
}

}  // namespace

QUrl guide_url() {
  return QUrl::fromLocalFile(QString::fromStdString(platform::os::guide_page().string()));
}

void set_url_opener(UrlOpener replacement) { opener() = std::move(replacement); }

void open_guide_on_f1(QWidget* window) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  // F1 fires only while this window is the active one, so each dialog needs its own call.
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, window, [] {
    const QUrl url = guide_url();
    if (opener()) {
      opener()(url);
    } else {
      QDesktopServices::openUrl(url);
    }
  });
}

}  // namespace riapri::gui
