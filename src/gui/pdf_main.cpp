// riapri-pdf FILE: writes the HTML page read from standard input as a PDF
// at FILE. riapri runs it for `verify --pdf`, so that riapri itself never
// loads Qt; it shows no window.
#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

#include "gui/pdf_writer.h"
#include "platform/os/translation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: riapri-pdf FILE < page.html" << std::endl;
    return 64;
  }
  // No window: the offscreen platform needs no display, nor a session's
  // runtime folder (a private one stands in when there is none).
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string runtime;
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    char folder[] = "/tmp/riapri-pdf-XXXXXX";
    if (::mkdtemp(folder) != nullptr) {
      runtime = folder;
      ::setenv("XDG_RUNTIME_DIR", folder, 1);
    }
  }
  // Its own messages in the language of the riapri that runs it.
  riapri::platform::os::init_translation();
  const std::string html(std::istreambuf_iterator<char>(std::cin), {});
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  const QString page = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
  const QRegularExpressionMatch h1 =
      QRegularExpression(QStringLiteral("<h1>(.*?)</h1>")).match(page);
  const QString title = h1.hasMatch() ? h1.captured(1) : QStringLiteral("riapri");
  const QString failed = riapri::gui::write_html_pdf(page, QString::fromLocal8Bit(argv[1]), title);
  if (!runtime.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
  }
  if (!failed.isEmpty()) {
    std::cerr << "riapri-pdf: " << argv[1] << ": " << failed.toLocal8Bit().constData() << std::endl;
    return 1;
  }
  return 0;
}
