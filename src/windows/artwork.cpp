/*
 * Turns a picture resource into images at the screen's physical resolution, from SVG or PNG
 * depending on the build. ArtworkPixmap and ArtworkRows both go through RenderArtwork, and
 * ArtworkRows cuts one tall sheet into pictures.
 */
#include "windows/artwork.h"

#include <QPainter>
#if MIRVANE_SVG_ARTWORK
#include <QSvgRenderer>
#endif

QString ArtworkResource(const QString& name) {
#if MIRVANE_SVG_ARTWORK
  return QStringLiteral(":/art/") + name + QStringLiteral(".svg");
#else
  return QStringLiteral(":/art/") + name + QStringLiteral(".png");
#endif
}

QImage RenderArtwork(const QString& path, QSize size, qreal devicePixelRatio) {
#if !MIRVANE_SVG_ARTWORK
  const QImage rendered(path);
  if (rendered.isNull()) return {};
  QImage image = rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     .scaled(size * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
#else
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  renderer.render(&painter, QRectF(QPointF(0, 0), image.size()));
  painter.end();
  // Set only after painting: with the ratio already on the image, the painter would work in
  // logical pixels and the target rectangle, given in physical ones, would come out too large.
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
#endif
}

QPixmap ArtworkPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
  return QPixmap::fromImage(RenderArtwork(path, size, devicePixelRatio));
}

// For size 100x30, count 5 and ratio 2 the sheet is 200x300 and row 2 is the 200x60 piece starting
// at y = 120. A picture that cannot be loaded gives an empty list.
QList<QPixmap> ArtworkRows(const QString& path, QSize size, int count, qreal devicePixelRatio) {
  const QImage sheet = RenderArtwork(path, QSize(size.width(), size.height() * count), devicePixelRatio);
  QList<QPixmap> rows;
  if (sheet.isNull()) return rows;
  const QSize physical = size * devicePixelRatio;
  for (int row = 0; row < count; ++row) {
    QPixmap picture = QPixmap::fromImage(sheet.copy(QRect(QPoint(0, row * physical.height()), physical)));
    picture.setDevicePixelRatio(devicePixelRatio);
    rows.append(picture);
  }
  return rows;
}
