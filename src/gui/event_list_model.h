#pragma once

#include <QAbstractListModel>

#include "window/event_log.h"

namespace riapri::gui {

// The event list as a Qt model over the lines of an EventLog. Each new line
// is announced as one inserted row, so appending costs the same at the
// 100 000th line as at the first.
class EventListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit EventListModel(const window::EventLog& log, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Announces the lines that the log holds beyond the rows already shown.
  void catch_up();

 private:
  const window::EventLog& log_;
  int rows_ = 0;
};

}  // namespace riapri::gui
