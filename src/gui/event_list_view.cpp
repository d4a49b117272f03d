#include "gui/event_list_view.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace riapri::gui {

namespace {
constexpr int kTextMargin = 3;
}

EventListView::EventListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(1);
  setFocusPolicy(Qt::StrongFocus);
}

void EventListView::setModel(QAbstractItemModel* model) {
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  current_ = -1;
  if (model_) {
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
              if (!parent.isValid()) rows_inserted(first, last);
            });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
      current_ = -1;
      update_scroll_range();
      viewport()->update();
    });
    connect(model_, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
  }
  update_scroll_range();
  viewport()->update();
}

int EventListView::row_count() const { return model_ ? model_->rowCount() : 0; }

int EventListView::row_height() const { return std::max(1, fontMetrics().height() + 1); }

int EventListView::first_visible_row() const { return verticalScrollBar()->value(); }

int EventListView::visible_rows() const { return std::max(1, viewport()->height() / row_height()); }

int EventListView::row_at(const QPoint& pos) const {
  if (pos.y() < 0) return -1;
  const int row = first_visible_row() + pos.y() / row_height();
  return row < row_count() ? row : -1;
}

void EventListView::scroll_to_bottom() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void EventListView::update_scroll_range() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(visible_rows());
  bar->setRange(0, std::max(0, row_count() - visible_rows()));
}

void EventListView::rows_inserted(int first, int last) {
  if (current_ >= first) current_ += last - first + 1;
  update_scroll_range();
  // Repaint only when a new row lands inside the viewport.
  const int top = first_visible_row();
  if (first <= top + visible_rows() && last >= top) viewport()->update();
}

void EventListView::paintEvent(QPaintEvent*) {
  if (!model_) return;
  QPainter p(viewport());
  const int h = row_height();
  const int width = viewport()->width();
  const int first = first_visible_row();
  const int end = std::min(row_count(), first + visible_rows() + 1);
  const QPalette& pal = palette();
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  for (int row = first; row < end; ++row) {
    const QRect line(0, (row - first) * h, width, h);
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
  update_scroll_range();
}

void EventListView::mousePressEvent(QMouseEvent* event) {
  const int row = row_at(event->position().toPoint());
  if (row >= 0 && row != current_) {
    current_ = row;
    viewport()->update();
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void EventListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    update_scroll_range();
    viewport()->update();
  }
}

}  // namespace riapri::gui
