/*
 * Holds the event lines as a flat list model: one row per line, display role only, no children.
 * append moves the new lines in within one begin/endInsertRows pair, so views get a single
 * rowsInserted for each batch.
 */
#include "gui/event_list_model.h"

#include <iterator>
#include <utility>

namespace riapri::gui {

EventListModel::EventListModel(std::vector<std::string> lines, QObject* parent)
    : QAbstractListModel(parent), lines_(std::move(lines)) {}

int EventListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent asks for a row's children, and list rows have none.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  // Any other role, or a row past the end, gives an empty QVariant.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return QString::fromStdString(lines_[static_cast<std::size_t>(index.row())]);
}

void EventListModel::append(std::vector<std::string> lines) {
  if (lines.empty()) return;
  const int first = rowCount();
  // Rows are announced inclusively: 5 rows plus 3 new lines announce rows 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
  lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()),
                std::make_move_iterator(lines.end()));
  endInsertRows();
}

}  // namespace riapri::gui
