/*
 * Builds the shared pieces of the window's dialogs: a wrapped plain-text message label, a
 * read-only fixed-width report view, and a button box of action buttons followed by Close. The
 * object names are fixed, so each dialog's parts go by the same names.
 */
#include "gui/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/os/translation.h"

namespace riapri::gui {

QLabel* add_message_line(QDialog& dialog, QVBoxLayout& layout) {
  auto* message = new QLabel(&dialog);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  // Plain text, so a name or path holding markup characters is shown as it is instead of being
  // read as rich text.
  message->setTextFormat(Qt::PlainText);
  layout.addWidget(message);
  return message;
}

QPlainTextEdit* make_report_view(QDialog& dialog) {
  auto* view = new QPlainTextEdit(&dialog);
  view->setObjectName(QStringLiteral("report"));
  view->setReadOnly(true);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return view;
}

QPushButton* add_button_row(QDialog& dialog, QVBoxLayout& layout,
                            std::initializer_list<RowButton> actions) {
  auto* buttons = new QDialogButtonBox(&dialog);
  for (const RowButton& b : actions) {
    *b.made = buttons->addButton(b.text, QDialogButtonBox::ActionRole);
    (*b.made)->setObjectName(QString::fromLatin1(b.name));
  }
  QPushButton* close =
      buttons->addButton(QString::fromUtf8(riapri::tr("C&lose")), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("close"));
  layout.addWidget(buttons);
  // reject() is virtual: a dialog that may not close yet says no there.
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
  return close;
}

}  // namespace riapri::gui
