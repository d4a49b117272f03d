#include "gui/pdf_writer.h"

#include <QFile>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace riapri::gui {

bool write_html_pdf(const QString& html, const QString& file, const QString& title) {
  {
    // QPdfWriter reports no failure to open its file: try it first.
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  }
  QPdfWriter writer(file);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("riapri"));
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
  QTextDocument document;
  // Plain letters, no ligatures: a reader searching the PDF for "fi" finds it.
  QFont font(QStringLiteral("DejaVu Sans"), 9);
  font.setStyleStrategy(QFont::PreferNoShaping);
  document.setDefaultFont(font);
  document.setHtml(html);
  document.print(&writer);
  return QFile(file).size() > 0;
}

}  // namespace riapri::gui
