/*
 * Draws the event list itself on a scroll area, one fixed-height text line per row. The vertical
 * scroll bar counts rows, not pixels; the horizontal one counts pixels up to the widest line
 * measured, and widest_ only grows as rows come in, being recomputed in full on a new model, a
 * model reset or a font change. The selected row current_ is a model row, shifted when rows are
 * inserted before it. New rows keep the view at the bottom if it was already there, so the list
 * follows a growing log.
 */
#include "gui/event_list_view.h"

#include <QAbstractItemModel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

namespace riapri::gui {

namespace {
// Pixels left blank on each side of a line's text.
constexpr int kTextMargin = 3;
}

EventListView::EventListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // One step is one row, since the scroll value is a row index.
  verticalScrollBar()->setSingleStep(1);
  setFocusPolicy(Qt::StrongFocus);
}

void EventListView::setModel(QAbstractItemModel* model) {
  // The old model's connections to this view are dropped before the new model is wired.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  current_ = -1;
  if (model_) {
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
              // Only top-level inserts matter for a flat list.
              if (!parent.isValid()) rows_inserted(first, last);
            });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
      current_ = -1;
      measure_all_rows();
      update_scroll_range();
      viewport()->update();
    });
    // A changed line only needs a repaint; widths are not measured again.
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
  }
  measure_all_rows();
  update_scroll_range();
  viewport()->update();
}

int EventListView::row_count() const { return model_ ? model_->rowCount() : 0; }

// Line spacing is the font height plus one pixel, never below 1, so dividing by it is defined.
int EventListView::row_height() const { return std::max(1, fontMetrics().height() + 1); }

int EventListView::first_visible_row() const { return verticalScrollBar()->value(); }

// Counts whole rows that fit; a viewport shorter than one row still counts as 1.
int EventListView::visible_rows() const { return std::max(1, viewport()->height() / row_height()); }

int EventListView::row_at(const QPoint& pos) const {
  if (pos.y() < 0) return -1;
  // Scrolled to row 40 with 17-pixel rows, y = 50 is row 42; a point past the last row gives -1.
  const int row = first_visible_row() + pos.y() / row_height();
  return row < row_count() ? row : -1;
}

void EventListView::scroll_to_bottom() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool EventListView::at_bottom() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

QString EventListView::row_text(int row) const {
  return model_ ? model_->index(row, 0).data(Qt::DisplayRole).toString() : QString();
}

void EventListView::measure_rows(int first, int last) {
  const QFontMetrics metrics = fontMetrics();
  for (int row = first; row <= last; ++row)
    widest_ = std::max(widest_, metrics.horizontalAdvance(row_text(row)));
}

void EventListView::measure_all_rows() {
  widest_ = 0;
  if (row_count() > 0) measure_rows(0, row_count() - 1);
}

void EventListView::update_scroll_range() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(visible_rows());
  // The maximum is the top row of the last full page: 100 rows with 20 visible give 0 to 80.
  bar->setRange(0, std::max(0, row_count() - visible_rows()));
  QScrollBar* across = horizontalScrollBar();
  const int width = viewport()->width();
  across->setPageStep(width);
  across->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 4));
  // The range covers how far the widest line plus its two margins exceeds the viewport width.
  across->setRange(0, std::max(0, widest_ + 2 * kTextMargin - width));
}

QString EventListView::cut_text_at(const QPoint& pos) const {
  const int row = row_at(pos);
  if (row < 0) return {};
  const QString text = row_text(row);
  const int room = viewport()->width() - 2 * kTextMargin;
  // Text comes back only when the line is wider than the room between the margins, that is, when
  // it is cut off.
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void EventListView::rows_inserted(int first, int last) {
  // Rows inserted at or before the selection push it down by their count: selection 10 with rows 5
  // to 7 inserted becomes 13.
  if (current_ >= first) current_ += last - first + 1;
  // Read before the range grows, since the larger range would no longer count the old position as
  // the bottom.
  const bool following = at_bottom();
  measure_rows(first, last);
  update_scroll_range();
  if (following) scroll_to_bottom();
  // Repaint only when a new row lands inside the viewport.
  const int top = first_visible_row();
  // The test includes the row just below the last full one, which paintEvent draws in part.
  if (first <= top + visible_rows() && last >= top) viewport()->update();
}

void EventListView::paintEvent(QPaintEvent*) {
  if (!model_) return;
  QPainter p(viewport());
  const int h = row_height();
  const int width = viewport()->width();
  const int first = first_visible_row();
  // One row more than fits is drawn, so a partly visible last line is painted.
  const int end = std::min(row_count(), first + visible_rows() + 1);
  const QPalette& pal = palette();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  for (int row = first; row < end; ++row) {
    // Scrolling across starts the line rectangle at minus the scroll value, while its right edge
    // stays at the viewport's edge.
    const QRect line(-horizontalScrollBar()->value(), (row - first) * h,
                     width + horizontalScrollBar()->value(), h);
    QColor text = pal.color(group, QPalette::Text);
    if (row == current_) {
      p.fillRect(line, pal.color(group, QPalette::Highlight));
      text = pal.color(group, QPalette::HighlightedText);
    }
    p.setPen(text);
    p.drawText(line.adjusted(kTextMargin, 0, -kTextMargin, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               model_->index(row, 0).data(Qt::DisplayRole).toString());
  }
}

void EventListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes how many rows fit, so page steps and ranges are worked out again.
  update_scroll_range();
}

void EventListView::mousePressEvent(QMouseEvent* event) {
  const int row = row_at(event->position().toPoint());
  // A click on a line selects it; a click below the last line leaves the selection as it is.
  if (row >= 0 && row != current_) {
    current_ = row;
    viewport()->update();
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void EventListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Text widths depend on the font, so every line is measured again.
  if (event->type() == QEvent::FontChange) {
    measure_all_rows();
    update_scroll_range();
    viewport()->update();
  }
}

void EventListView::select_row(int row) {
  if (row_count() == 0) return;
  // The row is clamped into range, then scrolled just far enough into view: above the top it
  // becomes the top row, below the page it becomes the last visible row.
  current_ = std::clamp(row, 0, row_count() - 1);
  QScrollBar* bar = verticalScrollBar();
  if (current_ < bar->value()) bar->setValue(current_);
  if (current_ >= bar->value() + visible_rows()) bar->setValue(current_ - visible_rows() + 1);
  viewport()->update();
}

// End and Home (with Ctrl or not) go to the last and first line; the arrows
// and the page keys move the selected line, keeping it in view.
void EventListView::keyPressEvent(QKeyEvent* event) {
  // With no selection, moves start from the top visible row, and Down then selects that row itself
  // instead of the next.
  const int from = current_ < 0 ? first_visible_row() : current_;
  switch (event->key()) {
    case Qt::Key_End:
      select_row(row_count() - 1);
      // After selecting the last row the view is put at the very end, so rows added later are
      // followed.
      scroll_to_bottom();
      break;
    case Qt::Key_Home:
      select_row(0);
      break;
    case Qt::Key_Down:
      select_row(current_ < 0 ? from : from + 1);
      break;
    case Qt::Key_Up:
      select_row(from - 1);
      break;
    case Qt::Key_PageDown:
      select_row(from + visible_rows());
      break;
    case Qt::Key_PageUp:
      select_row(from - visible_rows());
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

bool EventListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = cut_text_at(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    // Tooltip events are consumed either way; when no text is cut off, any shown tooltip is
    // hidden.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace riapri::gui
