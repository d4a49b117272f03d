#pragma once

#include <QString>
#include <initializer_list>
#include <string>

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace riapri::gui {

// The parts the window's dialogs are built of, so that each looks and
// behaves as the others.

// Our texts (UTF-8) as Qt shows them.
inline QString text(const char* s) { return QString::fromUtf8(s); }
inline QString text(const std::string& s) { return QString::fromStdString(s); }

// The message line at the top of `layout`: plain text, wrapped, named
// "message".
QLabel* add_message_line(QDialog& dialog, QVBoxLayout& layout);

// A read-only report in a fixed-width font, named "report" (not yet in a
// layout).
QPlainTextEdit* make_report_view(QDialog& dialog);

// One button of a row: its text (with its & key) and its object name; the
// row stores the button made in `made`.
struct RowButton {
  QString text;
  const char* name;
  QPushButton** made;
};

// The row of buttons at the bottom of `layout`: `actions` in their order,
// then Close ("close"), which rejects the dialog (Esc does the same).
// Returns the Close button.
QPushButton* add_button_row(QDialog& dialog, QVBoxLayout& layout,
                            std::initializer_list<RowButton> actions);

}  // namespace riapri::gui
