#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

namespace riapri::gui {

// The event list as a Qt model. It keeps its own copy of the lines, so that
// the window never reads an EventLog that a worker thread is appending to.
// Each new line is announced as one inserted row, so appending costs the
// same at the 100 000th line as at the first.
class EventListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit EventListModel(std::vector<std::string> lines, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Adds `lines` after the last row, as one insertion.
  void append(std::vector<std::string> lines);

 private:
  std::vector<std::string> lines_;
};

}  // namespace riapri::gui
