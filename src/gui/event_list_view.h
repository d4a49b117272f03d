#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

class QAbstractItemModel;

namespace riapri::gui {

// A list box over a one-column model whose rows all have the height of one
// line of text. It keeps no per-row state: an inserted row only moves the
// scroll bar's end, and painting touches the visible rows alone, so the
// 100 000th line costs what the first did. (QListView lays every row out
// again after each insertion.) Rows are unsorted, never edited; a click
// selects one. The list follows the newest line unless the user scrolled up
// from it; a line wider than the list scrolls sideways and shows its whole
// text as a tooltip.
class EventListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit EventListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model);
  QAbstractItemModel* model() const { return model_; }

  int row_count() const;
  int row_height() const;
  // The first row shown at the top, and how many rows fit the viewport.
  int first_visible_row() const;
  int visible_rows() const;
  // The row at `pos` in viewport coordinates, or -1.
  int row_at(const QPoint& pos) const;
  int current_row() const { return current_; }

  void scroll_to_bottom();
  // Whether the last row is in view: new rows then keep it so.
  bool at_bottom() const;
  // The whole text of the row at `pos` when it is wider than the viewport,
  // else empty (what the tooltip shows).
  QString cut_text_at(const QPoint& pos) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void rows_inserted(int first, int last);
  void update_scroll_range();
  void measure_rows(int first, int last);
  void measure_all_rows();
  QString row_text(int row) const;
  void select_row(int row);

  QPointer<QAbstractItemModel> model_;
  int current_ = -1;
  int widest_ = 0;  // the widest row's text, in pixels
};

}  // namespace riapri::gui
