#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

namespace riapri::gui {

// Opens a URL: QDesktopServices::openUrl unless set_url_opener put another.
using UrlOpener = std::function<bool(const QUrl&)>;

// The desk guide's address: the installed page, or the build tree's (see
// platform::os::guide_page).
QUrl guide_url();

// Makes `opener` open the URLs of the guide from now on (tests record
// them); an empty one puts QDesktopServices::openUrl back.
void set_url_opener(UrlOpener opener);

// F1 anywhere in `window` (a main window or a dialog) opens the guide.
void open_guide_on_f1(QWidget* window);

}  // namespace riapri::gui
