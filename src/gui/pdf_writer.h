#pragma once

#include <QString>

namespace riapri::gui {

// Writes the HTML page `html` as an A4 PDF at `file` (pages as many as the
// text needs, each numbered), titled `title`. Needs a QGuiApplication.
// Returns true when the file was written.
bool write_html_pdf(const QString& html, const QString& file, const QString& title);

}  // namespace riapri::gui
