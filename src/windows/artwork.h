#pragma once
// The launcher's pictures, drawn from the SVG sources in the resources at the
// sizes the window needs. A build without Qt Svg (Windows) carries them as
// PNG pictures rendered from those sources at twice their size when it was
// built (MIRVANE_SVG_ARTWORK 0), scaled to the size needed.

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// The resource of the picture `name` (e.g. "background", "buttons/play").
QString ArtworkResource(const QString& name);

// The picture in resource `path` (e.g. ":/art/background.svg") at `size`
// logical pixels, rendered for `devicePixelRatio`; transparent where the
// picture is. A missing or broken source gives a null image.
QImage RenderArtwork(const QString& path, QSize size, qreal devicePixelRatio = 1.0);

// The same as a pixmap.
QPixmap ArtworkPixmap(const QString& path, QSize size, qreal devicePixelRatio = 1.0);

// A picture holding `count` pictures of `size` one under the other (a
// button's states), cut into its rows.
QList<QPixmap> ArtworkRows(const QString& path, QSize size, int count, qreal devicePixelRatio = 1.0);
