#pragma once

// What the selections panel reads of a selected result beyond the wheel item's own operations:
// the facts its reply item carries (image path, pixel size, keywords), its download origin, the
// texts the panel shows, and the sizes of the images it asks for. Pure functions except
// whereFroms, which reads the file's attribute. Any thread.

#include "wheel/ZBCAImage.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace VKSelectionFacts {

// The server path of the result's image ("di/doc" and its escaped path); empty when it has none.
QString imageURL(const ZBCAImage& item);
// Its pixel size as the reply gives it; 0 x 0 when unknown.
QSizeF imageSize(const ZBCAImage& item);
QStringList keywords(const ZBCAImage& item);
// The address the file was downloaded from ("user.xdg.origin.url"); empty when it has none.
QString whereFroms(const ZBCAImage& item);
// The keywords every one of items carries, in the first item's order.
QStringList commonKeywords(const QList<ZBCAImagePtr>& items);

// "★" once per whole star of rating + 0.01, between 1 and 10; the no-rating text for exactly 0.
QString ratingText(double rating);
// prefix and the texts joined by ", ", or the none text when there are none (both keys of the
// default string table).
QString listText(const QString& prefixKey, const QStringList& texts, const QString& noneKey);

// The largest image worth loading for screens of those pixel sizes: at least 1024 x 768, each side
// raised to the largest screen's and then cut to 2032.
QSizeF maxImageSizeForScreens(const QList<QSizeF>& screenSizes);
// size scaled down, aspect kept, to fit within limit; unchanged when it fits.
QSizeF reduceToFit(QSizeF size, QSizeF limit);

// Whether fullImagePath is the key of one size of imageURL's image: imageURL itself followed by
// ".", width, ".", height, ".", format. A path that merely begins with imageURL (another file's
// whose name extends this one's) is not.
bool isArrivalOf(const QString& fullImagePath, const QString& imageURL);

} // namespace VKSelectionFacts
