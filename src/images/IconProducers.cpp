/*
 * Finds an image for a file, a type or a name, draws it at the wanted pixel size and encodes it as
 * TIFF data. Names go through resourcePath first and the icon theme second, both inside
 * namedImage. fileIconData relies on that same route for the arrow it paints on links, so a
 * missing arrow image leaves the link's icon plain.
 */
#include "images/IconProducers.h"

#include "images/ZBImageUtils.h"
#include "platform/icons/IconTheme.h"
#include "platform/icons/TypeIcons.h"
#include "platform/paths/StandardFolders.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

// Outside any namespace, as the resource initialiser must be.
static void initImageResources()
{
    // Resources compiled into a static library may not be registered unless this is called.
    Q_INIT_RESOURCE(images);
}

namespace {

const QSize kLinkDefaultSize(128, 128);

// The size a file draws at when nobody asks for one.
QSize naturalSize(const QString& path)
{
    // An SVG states its default size in the document; for other formats the image reader is asked,
    // without decoding the picture here.
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return QSvgRenderer(path).defaultSize();
    return QImageReader(path).size();
}

QSize pixelSize(QSizeF size)
{
    // Fractions are cut off, not rounded: 42.7 becomes 42.
    return QSize(int(size.width()), int(size.height()));
}

// The alias arrow over the lower-left corner of icon, a quarter of its size but at least 10 by 10.
QImage withAliasArrow(const QImage& icon)
{
    // A 128 pixel icon gets a 32 pixel arrow; for a 32 pixel icon a quarter would be 8, so 10 is
    // used.
    const QSizeF arrowSize(std::max(0.25 * icon.width(), 10.0), std::max(0.25 * icon.height(), 10.0));
    const QImage arrow = IconProducers::namedImage(QStringLiteral("AliasArrow"), arrowSize);
    // QPainter cannot draw on indexed images, and the arrow needs an alpha channel to blend.
    QImage badged = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (arrow.isNull())
        return badged;
    QPainter painter(&badged);
    // The arrow's real height is used because it keeps its shape and may be lower than arrowSize:
    // on a 128 pixel icon a 32 pixel arrow starts at y = 96.
    painter.drawImage(QPointF(0, badged.height() - arrow.height()), arrow);
    return badged;
}

} // namespace

namespace IconProducers {

QString resourcePath(const QString& name)
{
    // A static local is initialised once, even with several threads calling, and before the first
    // lookup below.
    static const bool initialised = (initImageResources(), true);
    Q_UNUSED(initialised);
    QString base = name;
    if (base.endsWith(QLatin1String(".tif")) || base.endsWith(QLatin1String(".tiff")))
        base = base.left(base.lastIndexOf(QLatin1Char('.')));
    // A slash would lead into another folder of the resources; such a name counts as not found
    // here.
    if (base.isEmpty() || base.contains(QLatin1Char('/')))
        return QString();
    // The order matters: when both files exist the SVG wins.
    for (const char* extension : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + base + QLatin1String(extension);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QImage namedImage(const QString& name, QSizeF size)
{
    QString path = resourcePath(name);
    // The theme is asked for one number, the longer side: 32 by 16 asks for 32.
    if (path.isEmpty())
        path = IconTheme::shared().lookupIcon(name, std::max(int(size.width()), int(size.height())));
    if (path.isEmpty())
        return QImage();
    const QSize natural = naturalSize(path);
    const QSizeF drawn = ZBImageUtils::setNSImageSizeRetainShape(QSizeF(natural), size);
    return IconTheme::renderFile(path, pixelSize(drawn));
}

QByteArray fileIconData(const QString& path, QSizeF size)
{
    const QString expanded = StandardFolders::expandTilde(path);
    if (expanded.isEmpty())
        return QByteArray();
    const QStringList names = IconTheme::iconNamesForFile(expanded);
    if (QFileInfo(expanded).isSymLink()) {
        // A link with either side zero gets the default for both, so the arrow has a definite icon
        // size to scale from. Other files pass their size on unchanged.
        if (size.width() == 0 || size.height() == 0)
            size = QSizeF(kLinkDefaultSize);
        const QImage icon = IconTheme::shared().loadIcon(names, pixelSize(size));
        // This must come before the arrow is painted: a null icon has no pixels to draw on.
        if (icon.isNull())
            return QByteArray();
        const QImage badged = withAliasArrow(icon);
        // The size passed on is that of the finished picture, whereas the branch for ordinary
        // files passes the size asked for.
        return ZBImageUtils::tiffData(badged, QSizeF(badged.size()));
    }
    const QImage icon = IconTheme::shared().loadIcon(names, pixelSize(size));
    return ZBImageUtils::tiffData(icon, size);
}

QByteArray typeIconData(const QString& uti, QSizeF size)
{
    const QImage icon = TypeIcons::icon(uti, pixelSize(size));
    return ZBImageUtils::tiffData(icon, QSizeF(icon.size()));
}

QByteArray namedImageData(const QString& name, QSizeF size)
{
    const QImage image = namedImage(name, size);
    return ZBImageUtils::tiffData(image, QSizeF(image.size()));
}

} // namespace IconProducers
