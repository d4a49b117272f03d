#include "gui/pdf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "platform/os/translation.h"

namespace riapri::gui {

namespace {

// The footer's pattern the page gives ("page {1} of {2}" in its language).
QString footer_pattern(const QString& html) {
  const QRegularExpressionMatch meta =
      QRegularExpression(QStringLiteral("<meta name=\"riapri-page-footer\" content=\"([^\"]*)\">"))
          .match(html);
  return meta.hasMatch() ? meta.captured(1) : QStringLiteral("{1} / {2}");
}

// Moves each table of the page that runs over a page's end, and would fit
// on one page, to the start of the next page, from the top down.
void keep_tables_whole(QTextDocument& document, qreal page_height) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const auto frames = document.rootFrame()->childFrames();
  for (QTextFrame* frame : frames) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table == nullptr) continue;
    const QRectF box = layout->frameBoundingRect(table);
    if (box.height() >= page_height - 2 * document.documentMargin()) continue;
    const auto first_page = static_cast<int>(box.top() / page_height);
    const auto last_page = static_cast<int>((box.bottom() - 1) / page_height);
    if (first_page == last_page) continue;
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    table->setFormat(format);
  }
}

}  // namespace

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
    document.documentLayout()->setPaintDevice(&writer);
    // Plain letters, no ligatures: a reader searching the PDF for "fi" finds it.
    QFont font(QStringLiteral("DejaVu Sans"), 9);
    font.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(font);
    document.setHtml(html);
    // The pages are laid out above a footer line that numbers them.
    const QRectF body = writer.pageLayout().paintRectPixels(writer.resolution());
    const QFontMetricsF metrics(font, &writer);
    const qreal footer = metrics.height() * 2;
    const QSizeF page(body.width(), body.height() - footer);
    document.setPageSize(page);
    keep_tables_whole(document, page.height());
    const int pages = document.pageCount();
    const QString pattern = footer_pattern(html);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
      if (i > 0) writer.newPage();
      const QRectF shown(0, i * page.height(), page.width(), page.height());
      painter.save();
      painter.setClipRect(QRectF(QPointF(0, 0), page));
      painter.translate(0, -shown.top());
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = shown;
      document.documentLayout()->draw(&painter, context);
      painter.restore();
      QString number = pattern;
      number.replace(QStringLiteral("{1}"), QString::number(i + 1))
          .replace(QStringLiteral("{2}"), QString::number(pages));
      painter.setFont(font);
      painter.drawText(QRectF(0, body.height() - metrics.height(), body.width(), metrics.height()),
                       Qt::AlignRight | Qt::AlignVCenter, number);
    }
    painter.end();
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
