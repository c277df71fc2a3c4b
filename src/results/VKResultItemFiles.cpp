// The actions of a result item on its own file, and its drag image with the count badge.

#include "results/VKResultItem.h"

#include "foundation/NSStringRusksAdditions.h"
#include "foundation/UserPrompts.h"
#include "platform/strings/TextFromBytes.h"
#include "results/ResultsTexts.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "results/ResultsDesktop.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Hands a result's path to ResultsDesktop for opening, revealing, showing properties and trashing,
// and paints the picture carried by a drag. A path inside the iPhoto library takes its own branch:
// it is opened instead of being traced to a web page, and it is never trashed from here. The drag
// picture is built in one pass: a faint thumbnail first, then a badge whose width follows the
// number of digits in the count.
const QString kIPhotoLibrary = QStringLiteral("/iPhoto Library/");
// Where a browser records the page a file was downloaded from.
const QString kOriginAttribute = QStringLiteral("xdg.origin.url");

// The badge drawn at its natural size: a red lozenge with a white rim, wider for longer counts.
QImage badgeImage(const QString& name)
{
    constexpr int kHeight = 26;
    const int width = name == QLatin1String("badge5digits")   ? 50
                      : name == QLatin1String("badge4digits") ? 42
                      : name == QLatin1String("badge3digits") ? 34
                                                              : kHeight;
    QImage image(width, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and straddles its outline, so an inset of 1 on each side keeps the whole
    // rim inside the image.
    const QRectF rim = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.setBrush(QColor(0xd0, 0x1f, 0x1f));
    // Half the rim's height of 24 gives a radius of 12, so the ends are half circles and the
    // 26-wide badge is a full circle.
    painter.drawRoundedRect(rim, rim.height() / 2.0, rim.height() / 2.0);
    return image;
}

} // namespace

void VKResultItem::openExternally()
{
    if (isIPhotoImage()) {
        openWithIPhoto();
        return;
    }
    ResultsDesktop::current().openFile(filePath());
}

void VKResultItem::revealInFinder()
{
    ResultsDesktop::current().reveal(filePath());
}

void VKResultItem::openFinderInfoWindow()
{
    ResultsDesktop::current().showProperties(filePath());
}

bool VKResultItem::isIPhotoImage() const
{
    // The match is case-sensitive and may fall anywhere in the path.
    return filePath().contains(kIPhotoLibrary);
}

void VKResultItem::openWithIPhoto()
{
    ResultsDesktop::current().openFile(filePath());
}

// For an iPhoto image the result is a text to display, not an address. It is empty when the
// attribute can't be read or holds nothing.
QString VKResultItem::whereFroms() const
{
    if (isIPhotoImage())
        return resultsText("VKImageIsIPhotoImage");
    const ExtendedAttributes::ReadResult origin = ExtendedAttributes::get(filePath(), kOriginAttribute);
    if (!origin.ok() || origin.value.isEmpty())
        return QString();
    return TextFromBytes::fromUtf8(origin.value);
}

void VKResultItem::openWhereFroms()
{
    // This has to come before whereFroms(), which would answer with the display text for such an
    // image.
    if (isIPhotoImage()) {
        openWithIPhoto();
        return;
    }
    const QString origin = whereFroms();
    // Only web and mail addresses: an origin naming a local program or file is never run.
    if (origin.startsWith(QLatin1String("http://")) || origin.startsWith(QLatin1String("https://"))
        || origin.startsWith(QLatin1String("message:")))
        ResultsDesktop::current().openURL(QUrl(origin));
}

// A mail program gets the message that contains the file, provided the message lies in the mail
// folder. Every other application gets the file itself.
QString VKResultItem::pathForApplication(const QString& applicationPath) const
{
    const QString container = containingDocPath();
    if (container.contains(QLatin1String("/Library/Mail/")) && applicationPath.endsWith(QLatin1String("Mail.app")))
        return container;
    return filePath();
}

// False means the matter is already settled, not that something failed. For an iPhoto image the
// answer is false whichever button is pressed, and agreeing opens the image instead.
bool VKResultItem::canProceedWithTrashingFile()
{
    if (!isIPhotoImage())
        return true;
    if (UserPrompts::current().confirm(resultsText("VKTrashIPhotoImageTitle", name()), resultsText("VKTrashIPhotoImageComments"), resultsText("VKCancel"),
                                       resultsText("VKTrashIPhotoImageOK")))
        openExternally();
    return false;
}

bool VKResultItem::moveFileToTrash()
{
    if (!canProceedWithTrashingFile())
        return false;
    const QString path = filePath();
    const QFileInfo info(path);
    // A folder result stands for a place, not a file the user chose to throw away.
    if (path.isEmpty() || !info.exists() || info.isDir())
        return false;
    return ResultsDesktop::current().moveToTrash(path);
}

// The thresholds follow the digits: 99 gets the small badge, 100 the three-digit one, 9999 the
// four-digit one and 10000 the widest. Below 2 the name is empty and no badge is drawn.
QString VKResultItem::badgeNameForCount(int count)
{
    if (count < 2)
        return QString();
    if (count > 9999)
        return QStringLiteral("badge5digits");
    if (count >= 1000)
        return QStringLiteral("badge4digits");
    if (count >= 100)
        return QStringLiteral("badge3digits");
    return QStringLiteral("badgeSmall");
}

void VKResultItem::drawBadgeWithNumber(QPainter& painter, int count, QSizeF imageSize, double height)
{
    const QString name = badgeNameForCount(count);
    if (name.isEmpty())
        return;
    const QImage badge = badgeImage(name);
    QSizeF badgeSize = badge.size();
    double fontSize = 11.0;
    if (badgeSize.height() != height) {
        // The font shrinks or grows with the badge, so it is computed before badgeSize is
        // replaced. At height 13 a 34 by 26 badge becomes 17 by 13 and the font size 5.5.
        fontSize = height / badgeSize.height() * 11.0;
        badgeSize = QSizeF(badgeSize.width() * height / badgeSize.height(), height);
    }
    const QRectF badgeRect(imageSize.width() - badgeSize.width(), 0.0, badgeSize.width(), badgeSize.height());
    painter.save();
    // The drag image is painted at 0.3 opacity in Source mode. Without this reset the badge would
    // be faint and its transparent corners would wipe out the thumbnail beneath.
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(badgeRect, badge);
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text = QString::number(count);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const QPointF topLeft(badgeRect.x() + (badgeRect.width() - textSize.width()) * 0.5 + 0.5,
                          badgeRect.y() + (badgeRect.height() - textSize.height()) * 0.5);
    painter.drawText(QRectF(topLeft, textSize), Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

QImage VKResultItem::imageForDraggingOfSize(QSizeF size, qint16 numberOfItems) const
{
    const QImage thumbnail = imageOfSize(size);
    const double width = std::max(1, thumbnail.isNull() ? 1 : thumbnail.width());
    const double height = std::max(1, thumbnail.isNull() ? 1 : thumbnail.height());
    const double side = std::min(size.width(), kMaxDragImageSide);
    // The longer edge gets the full side and the other keeps the proportion: with a side of 100, a
    // 400 by 200 thumbnail becomes 100 by 50. A null thumbnail counts as 1 by 1 and leaves an
    // empty square for the badge.
    const QSizeF dragSize = width > height ? QSizeF(side, side * height / width) : QSizeF(side * width / height, side);
    // A very narrow thumbnail could round to a width of 0, which would give a null image that
    // can't be painted on.
    QImage image(dragSize.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(0.3);
    if (!thumbnail.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), dragSize), thumbnail);
    drawBadgeWithNumber(painter, numberOfItems, dragSize, kDragBadgeHeight);
    painter.end();
    return image;
}
