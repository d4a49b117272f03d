#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace riapri::gui {

// The logo beside "Powered By", drawn at `size` (our own picture).
QPixmap logo_picture(QSize size);

// The window's icon (our own picture).
QIcon window_icon();

}  // namespace riapri::gui
