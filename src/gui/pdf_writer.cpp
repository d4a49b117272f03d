#include "gui/pdf_writer.h"

#include <QBuffer>
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include "platform/os/translation.h"

namespace riapri::gui {

QString write_html_pdf(const QString& html, const QString& file, const QString& title) {
  // QPdfWriter tells of no failure: the PDF is made in memory, where it
  // cannot fail half way, and checked before a byte reaches the disk.
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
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
  }
  if (!pdf.startsWith("%PDF-") || !pdf.trimmed().endsWith("%%EOF")) {
    return QString::fromStdString(riapri::tr("the PDF could not be made"));
  }
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  if (out.write(pdf) != pdf.size()) {
    const QString why = out.errorString();
    out.cancelWriting();
    return why;
  }
  // The temporary file is flushed and renamed over `file` only when every
  // byte reached the disk.
  if (!out.commit()) {
    return QString::fromStdString(fill_in(riapri::tr("the PDF could not be saved whole: {1}"),
                                          {out.errorString().toStdString()}));
  }
  return QString();
}

}  // namespace riapri::gui
