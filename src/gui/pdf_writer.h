#pragma once

#include <QString>

namespace riapri::gui {

// Writes the HTML page `html` as an A4 PDF at `file` (pages as many as the
// text needs, each numbered), titled `title`. Needs a QGuiApplication. The
// PDF is made in memory and checked whole (header and "%%EOF" trailer)
// before it is saved under a temporary name beside `file` and renamed over
// it, so a failure (a full disk included) leaves `file` as it was. Returns
// "" when the file was written, else why not.
QString write_html_pdf(const QString& html, const QString& file, const QString& title);

}  // namespace riapri::gui
