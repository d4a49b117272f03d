/*
 * Draws the logo with QPainter: logo_picture fits the largest square into a transparent pixmap of
 * the asked size and paints the tile there, and window_icon gathers that picture at four sizes
 * into one icon.
 */
#include "gui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace riapri::gui {

namespace {

const QColor kDeepBlue(0, 0, 160);
const QColor kOrange(255, 128, 0);

// A rounded tile with a bold "Z" over a turning-page corner: the new year
// opened from the old one.
void draw_mark(QPainter& p, QRectF r) {
  p.setRenderHint(QPainter::Antialiasing);
  // One sixth of the side: a 48-pixel tile gets corners of radius 8, and the orange corner below
  // reuses the radius to follow the tile's curve.
  const qreal radius = r.width() / 6;
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, QColor(40, 60, 220));
  fill.setColorAt(1, kDeepBlue);
  // The white outline grows with the tile but stays at least one pixel: 64 pixels give a pen of 2.
  p.setPen(QPen(Qt::white, std::max<qreal>(1, r.width() / 32)));
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);

  QPainterPath corner;
  const qreal c = r.width() / 3;
  corner.moveTo(r.right() - 1 - c, r.bottom() - 1);
  corner.lineTo(r.right() - 1, r.bottom() - 1 - c);
  corner.lineTo(r.right() - 1, r.bottom() - 1 - radius);
  corner.quadTo(r.right() - 1, r.bottom() - 1, r.right() - 1 - radius, r.bottom() - 1);
  corner.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawPath(corner);

  QFont f;
  f.setBold(true);
  // The letter is 62% of the tile's height.
  f.setPixelSize(static_cast<int>(r.height() * 0.62));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r.adjusted(0, -r.height() / 12, 0, 0), Qt::AlignCenter, QStringLiteral("Z"));
}

}  // namespace

QPixmap logo_picture(QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const int side = std::min(size.width(), size.height());
  // A non-square size centres the square: 64×48 gives a side of 48, offset 8 to the right.
  draw_mark(p, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
  return pm;
}

QIcon window_icon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64}) icon.addPixmap(logo_picture(QSize(side, side)));
  return icon;
}

}  // namespace riapri::gui
