// The fallbacks and decorations: the icon of a file's type, and icon mode's frame.

#include "platform/thumbnails/Thumbnailer.h"

#include "platform/icons/TypeIcons.h"
#include "platform/thumbnails/ThumbnailGuard.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr QRgb kFrameColour = 0xffb4b4b4;
constexpr QRgb kMarginColour = 0xffffffff;

} // namespace

ThumbnailResult Thumbnailer::iconThumbnail(const QString& path, QSize box)
{
    return renderGuarded("Icon", path, [&]() -> ThumbnailResult {
        box = normalizedBox(box);
        QString type = UniformTypes::typeOfFile(path);
        // A file with no known type gets the generic data icon, so an empty type alone does not
        // lead to a null image.
        if (type.isEmpty())
            type = kUTTypeData;
        QImage icon = TypeIcons::icon(type, box);
        if (icon.isNull())
            return {QImage(), ThumbnailSource::None, QStringLiteral("no icon for %1").arg(type)};
        const QSize fitted = fittedSize(icon.size(), box);
        // fittedSize never enlarges, so an icon smaller than the box keeps its own size.
        if (fitted != icon.size())
            icon = icon.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return {icon, ThumbnailSource::Icon, QString()};
    });
}

QImage Thumbnailer::drawIconModeFrame(const QImage& image, QSize box)
{
    if (image.isNull())
        return QImage();
    box = normalizedBox(box);
    // A margin of about 1/32 of the picture, at least one pixel, then a one-pixel frame.
    const QSize framed = fittedSize(image.size(), box);
    const int longest = std::max(framed.width(), framed.height());
    const int inset = std::max(1, longest / 32) + 1;
    // The picture shrinks to make room for its border. A 512x384 image in a 256x256 box has framed
    // 256x192 and inset 256 / 32 + 1 = 9, so inner fits 238x174 as 232x174 and outer is 250x192.
    const QSize inner = fittedSize(image.size(), QSize(std::max(1, framed.width() - 2 * inset),
                                                       std::max(1, framed.height() - 2 * inset)));
    const QSize outer = inner + QSize(2 * inset, 2 * inset);
    // A large square picture in a 4x4 box has inset 2 and inner 1x1, so outer would be 5x5 and
    // overshoot the box.
    if (outer.width() > box.width() || outer.height() > box.height())
        return image.scaled(framed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); // too small to frame

    QImage result(outer, QImage::Format_ARGB32_Premultiplied);
    // Opaque white also shows through the transparent parts of the image.
    result.fill(kMarginColour);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(inset, inset), inner), image);
    painter.setPen(QColor::fromRgba(kFrameColour));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
    // the full outer size would lose them off the image.
    painter.drawRect(QRect(QPoint(0, 0), outer - QSize(1, 1)));
    painter.end();
    return result;
}
