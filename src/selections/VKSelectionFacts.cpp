/*
 * Reads facts from a result's item dictionary or from its file, and turns them into texts and
 * sizes. Missing data becomes an empty string, an empty list or a zero size, so callers need no
 * separate error path. The functions keep no state between calls.
 */
#include "selections/VKSelectionFacts.h"

#include "clientimages/ZBClientImageCache.h"
#include "platform/strings/StringTables.h"
#include "platform/strings/TextFromBytes.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLeastImageWidth = 1024.0;
constexpr double kLeastImageHeight = 768.0;
constexpr double kLargestImageSide = 2032.0;
constexpr int kMostStars = 10;
// A rating just under a whole number (0.995 from a float) still earns that star.
constexpr double kStarRounding = 0.01;

const QString kOriginAttribute = QStringLiteral("xdg.origin.url");

bool isWholeNumberText(QStringView text)
{
    // The empty test is needed because all_of is true for an empty range. isDigit accepts decimal
    // digits of every script, not just 0 to 9.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

} // namespace

namespace VKSelectionFacts {

QString imageURL(const ZBCAImage& item)
{
    // A null string is turned into an empty one, so the result is never null.
    const QString url = ZBClientImageCache::imageURL(item.theItemDict());
    return url.isNull() ? QStringLiteral("") : url;
}

QSizeF imageSize(const ZBCAImage& item)
{
    const QVariantMap dict = item.theItemDict();
    return QSizeF(dict.value(QStringLiteral("width")).toDouble(), dict.value(QStringLiteral("height")).toDouble());
}

QStringList keywords(const ZBCAImage& item)
{
    return item.theItemDict().value(QStringLiteral("keywords")).toStringList();
}

QString whereFroms(const ZBCAImage& item)
{
    const QString path = item.filePath();
    if (path.isEmpty())
        return {};
    const ExtendedAttributes::ReadResult origin = ExtendedAttributes::get(path, kOriginAttribute);
    // A failed read, for instance of a file without the attribute, counts as no origin.
    return origin.ok() ? TextFromBytes::fromUtf8(origin.value).trimmed() : QString();
}

QStringList commonKeywords(const QList<ZBCAImagePtr>& items)
{
    if (items.isEmpty() || !items.first())
        return {};
    // The first item's list is narrowed by each later one, which keeps its order, and the loop
    // ends as soon as nothing is left. {a, b, a} and {b, a} give {a, b}.
    QStringList common = keywords(*items.first());
    for (qsizetype i = 1; i < items.size() && !common.isEmpty(); ++i) {
        // A null item counts as having no keywords, so it empties the result.
        const QStringList theirs = items.at(i) ? keywords(*items.at(i)) : QStringList();
        const QSet<QString> held(theirs.begin(), theirs.end());
        common.removeIf([&held](const QString& keyword) { return !held.contains(keyword); });
    }
    common.removeDuplicates();
    return common;
}

QString ratingText(double rating)
{
    if (rating == 0.0)
        return StringTables::localizedString(QStringLiteral("VKNoRatingSelectionInfo"));
    // 2.995 becomes 3.005 and earns 3 stars, while 2.5 earns 2. A rating of 0.3 is raised to 1
    // star, since only exactly 0 has the no-rating text, and 14 is cut to 10.
    const int stars = std::clamp(int(std::floor(rating + kStarRounding)), 1, kMostStars);
    return QString(stars, QChar(0x2605));
}

QString listText(const QString& prefixKey, const QStringList& texts, const QString& noneKey)
{
    if (texts.isEmpty())
        return StringTables::localizedString(noneKey);
    // Nothing is put between prefix and list, so any space must be part of the localized prefix.
    return StringTables::localizedString(prefixKey) + texts.join(QStringLiteral(", "));
}

QSizeF maxImageSizeForScreens(const QList<QSizeF>& screenSizes)
{
    QSizeF limit(kLeastImageWidth, kLeastImageHeight);
    // Width and height grow separately, so the limit may match no single screen: 1920 x 1080 and
    // 1200 x 1920 give 1920 x 1920. A 2560 x 1440 screen alone gives 2032 x 1440 after the cut.
    // Without screens the least size remains.
    for (const QSizeF& screen : screenSizes)
        limit = limit.expandedTo(screen);
    return limit.boundedTo(QSizeF(kLargestImageSide, kLargestImageSide));
}

QSizeF reduceToFit(QSizeF size, QSizeF limit)
{
    double factor = 1.0;
    if (size.width() > limit.width())
        factor = limit.width() / size.width();
    // The smaller factor wins so that both sides fit. 4000 x 3000 within 2032 x 1440 gives 0.508
    // and 0.48, hence 1920 x 1440.
    if (size.height() > limit.height())
        factor = std::min(factor, limit.height() / size.height());
    return factor == 1.0 ? size : size * factor;
}

bool isArrivalOf(const QString& fullImagePath, const QString& imageURL)
{
    // The length test rejects the bare image path and leaves at least one character for the
    // suffix.
    if (imageURL.isEmpty() || fullImagePath.size() <= imageURL.size() || !fullImagePath.startsWith(imageURL))
        return false;
    // What follows must be exactly ".width.height.format": three parts, the format without a dot.
    const QStringView suffix = QStringView(fullImagePath).sliced(imageURL.size());
    if (!suffix.startsWith(u'.'))
        return false;
    const QList<QStringView> parts = suffix.sliced(1).split(u'.');
    // ".320.240.jpeg" passes; ".320.240" has too few parts, and ".320.240.tar.gz" has too many.
    return parts.size() == 3 && isWholeNumberText(parts.at(0)) && isWholeNumberText(parts.at(1))
           && !parts.at(2).isEmpty();
}

} // namespace VKSelectionFacts
