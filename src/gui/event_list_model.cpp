#include "gui/event_list_model.h"

namespace riapri::gui {

EventListModel::EventListModel(const window::EventLog& log, QObject* parent)
    : QAbstractListModel(parent), log_(log), rows_(static_cast<int>(log.size())) {}

int EventListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
  return QString::fromStdString(log_.lines()[static_cast<std::size_t>(index.row())]);
}

void EventListModel::catch_up() {
  const int size = static_cast<int>(log_.size());
  if (size <= rows_) return;
  beginInsertRows(QModelIndex(), rows_, size - 1);
  rows_ = size;
  endInsertRows();
}

}  // namespace riapri::gui
