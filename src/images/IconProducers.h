#pragma once

// Makers of the encoded icons that the icon caches of ZBImageUtils hold: a file's icon (with the
// alias arrow for a symbolic link), a type's icon and a named image. Each draws through the icon
// theme layer or our own resources into a QImage, so any thread may call them.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace IconProducers {

// The resource file of one of the images we ship (":/images/<name>.svg" or ".png"; a ".tif"
// extension in the name is ignored); empty when there is none.
QString resourcePath(const QString& name);

// A named image: our resource of that name, else the theme icon of that name, drawn to fill
// size keeping its shape (its own size when size is empty). Null when neither exists.
QImage namedImage(const QString& name, QSizeF size);

QByteArray fileIconData(const QString& path, QSizeF size);
QByteArray typeIconData(const QString& uti, QSizeF size);
QByteArray namedImageData(const QString& name, QSizeF size);

} // namespace IconProducers
