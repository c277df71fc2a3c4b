// Tags and rating operations of the tagging library, over the attribute store.

#include "xelvar/Xelvar.h"

#include "xelvar/XelvarBackup.h"
#include "xelvar/XelvarUndo.h"

#include "platform/xattr/ExtendedAttributes.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// Tags come from any program that writes the attribute: a list holding anything but text is
// refused whole, not turned into texts ("5" from a number, "" from a dictionary).
QStringList stringsOf(const QVariant& value, XelvarResult* error)
{
    // The result is built aside and given back only once every element has passed, so one bad
    // element never leaves a partial list. A missing value converts to an empty list: no tags, and
    // no error set here.
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString) {
            if (error)
                *error = XelvarError::make(kXelvarErrorDomain, kXelvarSerialiseError,
                                           QStringLiteral("the stored tags are not all text"));
            return {};
        }
        strings.append(element.toString());
    }
    return strings;
}

// Only a finite number on the scale is a rating; anything else another program stored (a
// boolean, NaN, a huge integer) counts as none.
double ratingOf(const QVariant& value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::LongLong)
        return 0.0;
    const double rating = value.toDouble();
    // The maximum itself passes. A stored value above it reads as 0 here, whereas setRating() cuts
    // such a value down to the maximum before storing it.
    return std::isfinite(rating) && rating > 0 && rating <= kMDItemXVMaxRating ? rating : 0.0;
}

// Keys each tag by its lower-case form, so lookups ignore case. Of spellings that differ only in
// case the last one stays as the value: "Red", "red" gives red -> "red". orderedArrayWithDict()
// can still return the first spelling, because it takes the text from its hint.
QMap<QString, QString> lowerCaseMap(const QStringList& tags)
{
    QMap<QString, QString> map;
    for (const QString& tag : tags)
        map.insert(tag.toLower(), tag);
    return map;
}

} // namespace

// Both preparing calls may change what is stored, so they must come before the read.
QStringList Xelvar::getUserTags(const QString& path, XelvarResult* error)
{
    XelvarBackup::copyTagsFromOldKeyTokMDItemXVIfNeeded(path);
    XelvarBackup::restoreMetadata(path);
    return getUserTagsNoRestore(path, error);
}

QStringList Xelvar::getUserTagsNoRestore(const QString& path, XelvarResult* error)
{
    // The attribute is read before stringsOf() runs, so an error from the read stays in place
    // unless stringsOf() finds an element that is not text.
    return stringsOf(getNSArrayMetaData(kMDItemXVUserTags, path, error), error);
}

// Intersects the files' tags without regard to case, keeping the spelling and order of the first
// file: [Red, Blue, Sea] and [sea, red] give [Red, Sea].
QStringList Xelvar::getCommonUserTags(const QStringList& paths, XelvarResult* error)
{
    if (paths.size() == 1)
        return getUserTags(paths.first(), error);

    for (const QString& path : paths)
        XelvarBackup::copyTagsFromOldKeyTokMDItemXVIfNeeded(path);
    for (const QString& path : paths)
        XelvarBackup::restoreMetadata(path);

    QMap<QString, QString> common;
    QStringList hint;
    bool first = true;
    for (const QString& path : paths) {
        XelvarResult readError;
        const QStringList tags = getUserTagsNoRestore(path, &readError);
        // One file without tags empties the intersection, so the rest need not be read. The
        // caller's error is assigned in both cases: it is cleared when the file merely has no
        // tags.
        if (tags.isEmpty() || readError) {
            if (error)
                *error = readError;
            return {};
        }
        if (first) {
            common = lowerCaseMap(tags);
            hint = tags;
            first = false;
        } else {
            QSet<QString> lowered;
            for (const QString& tag : tags)
                lowered.insert(tag.toLower());
            // Only keys are compared and entries only removed, so the values keep the first file's
            // spelling.
            common.removeIf([&lowered](const auto& entry) { return !lowered.contains(entry.key()); });
        }
        if (common.isEmpty())
            return {};
    }
    return orderedArrayWithDict(common, hint);
}

double Xelvar::getRating(const QString& path, XelvarResult* error)
{
    XelvarBackup::restoreMetadata(path);
    return ratingOf(getXAttrMetaData(kMDItemStarRating, path, error));
}

// An empty result means success. The tags are reduced to one spelling each first, so that every
// copy is made from the same list.
XelvarResult Xelvar::setUserTags(const QVariant& tags, const QString& path)
{
    if (!validateAsArrayOfStrings(tags))
        return XelvarError::parameterError();
    const QStringList canonical = removeDuplicateTags(tags.toStringList());

    // Searches read one of the four copies and the tag editor another: either all of them
    // change or none does.
    const XelvarUndo undo(path, {xelvarKey(kMDItemXVUserTagTime), xelvarTimeKey(kMDItemXVUserTagTime),
                                 spotlightKey(kMDItemXVUserTagTime), spotlightKey(kXVUserTags), xelvarKey(kXVUserTags),
                                 xelvarKey(kMDItemXVUserTags), xelvarTimeKey(kMDItemXVUserTags),
                                 spotlightKey(kMDItemXVUserTags), kDesktopTagsAttribute});
    // The snapshot above has to exist before this first write, as it holds the old bytes. Each
    // later step runs only while the result is still empty, so the first error is the one
    // returned.
    XelvarResult result = setXAttrMetaData(QDateTime::currentDateTimeUtc(), kMDItemXVUserTagTime, path);
    if (!result)
        result = setXAttr(canonical, spotlightKey(kXVUserTags), path);
    if (!result)
        result = setXAttr(canonical, xelvarKey(kXVUserTags), path);
    if (!result)
        result = setNSArrayMetaData(canonical, kMDItemXVUserTags, path);
    if (!result) {
        const int err = setDesktopCopy(kDesktopTagsAttribute, desktopTagsValue(canonical), path);
        if (err == 0)
            return std::nullopt;
        result = XelvarError::posixError(err);
    }
    // Reached only with an error set, which is why the result can be dereferenced below.
    undo.putBack();
    if (result->isPOSIX(ENOSPC) || result->isPOSIX(E2BIG))
        result->userInfo.insert(kXelvarErrorInfoKey,
                                QStringLiteral("The tags do not fit in the attributes this file system keeps for a file (%1)")
                                    .arg(result->info()));
    return result;
}

// Swaps the tags the files had in common for new ones and leaves each file's other tags in their
// order: [A, B, C] with common [b] and replacement [D] becomes [A, C, D]. A failing file does not
// stop the others; the last error is returned.
XelvarResult Xelvar::setCommonUserTags(const QStringList& paths, const QStringList& originalCommonTags,
                                       const QStringList& replaceWith)
{
    if (originalCommonTags.isEmpty() && replaceWith.isEmpty())
        return std::nullopt;

    XelvarResult result;
    for (const QString& path : paths) {
        // A file whose tags cannot be read must not be rewritten with the replacement alone.
        XelvarResult readError;
        const QStringList tags = getUserTagsNoRestore(path, &readError);
        if (readError) {
            qWarning("Xelvar: tags of %s not changed, they cannot be read: %s", qPrintable(path),
                     qPrintable(readError->info()));
            result = readError;
            continue;
        }
        // An exact comparison, order and case included: [a, b] against [b, a] is still written.
        if (replaceWith == tags)
            continue;

        QMap<QString, QString> kept = lowerCaseMap(tags);
        for (const QString& tag : originalCommonTags)
            kept.remove(tag.toLower());
        QStringList newTags;
        for (const QString& tag : tags) {
            if (kept.contains(tag.toLower()))
                newTags.append(tag);
        }
        // Replacements go last, so if the file already has one in another case, setUserTags()
        // keeps the file's spelling: [Red] plus [red] stays [Red].
        newTags += replaceWith;
        if (XelvarResult writeError = setUserTags(newTags, path))
            result = writeError;
    }
    return result;
}

// NaN is refused because it has no place on the scale. Infinity becomes the maximum, and zero or
// less is passed on as an empty QVariant instead of a number.
XelvarResult Xelvar::setRating(double rating, const QString& path)
{
    if (std::isnan(rating))
        return XelvarError::parameterError();
    const double stored = std::min(rating, kMDItemXVMaxRating);
    const XelvarUndo undo(path, {xelvarKey(kMDItemStarRating), xelvarTimeKey(kMDItemStarRating),
                                 spotlightKey(kMDItemStarRating), kDesktopRatingAttribute});
    XelvarResult result = setXAttrMetaData(stored > 0 ? QVariant(stored) : QVariant(), kMDItemStarRating, path);
    if (result)
        return result;
    if (const int err = setDesktopCopy(kDesktopRatingAttribute, desktopRatingValue(stored), path)) {
        undo.putBack();
        return XelvarError::posixError(err);
    }
    return std::nullopt;
}

QByteArray Xelvar::desktopTagsValue(const QStringList& tags)
{
    return tags.join(QLatin1Char(',')).toUtf8();
}

// The desktop scale counts half steps from 1 to 10: 2.5 gives "5" and 3.3 gives "7". A rating of
// 0.1 would round to 0, so the clamp lifts it to "1".
QByteArray Xelvar::desktopRatingValue(double rating)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives the empty
    // value.
    if (!(rating > 0))
        return {};
    return QByteArray::number(std::clamp(int(std::lround(rating * 2)), 1, 10));
}

// Returns 0 or an errno value. An empty value asks for removal, so an attribute that is already
// absent counts as done.
int Xelvar::setDesktopCopy(const QString& name, const QByteArray& value, const QString& path)
{
    int err = value.isEmpty() ? ExtendedAttributes::remove(path, name) : ExtendedAttributes::set(path, name, value);
    if (err == ENODATA && value.isEmpty())
        return 0;
    // ext4 keeps one block of attributes per file: the tag store's own keys come first, and a
    // desktop copy that no longer tells the truth is worse than none.
    if (err == ENOSPC || err == E2BIG) {
        // Giving up the desktop copy is reported as success, otherwise the callers would undo the
        // store's own keys for want of room here.
        const int removed = ExtendedAttributes::remove(path, name);
        return removed == 0 || removed == ENODATA ? 0 : removed;
    }
    return err;
}

// Decomposed form makes the two encodings of "é", one code point or "e" plus a combining accent,
// the same string, so they count as one tag.
QStringList Xelvar::decomposeArrayOfStrings(const QStringList& tags)
{
    QStringList decomposed;
    decomposed.reserve(tags.size());
    for (const QString& tag : tags)
        decomposed.append(tag.normalized(QString::NormalizationForm_D));
    return decomposed;
}

// The decomposed list serves as both map and hint, so the first spelling and position win: [Red,
// Blue, red] gives [Red, Blue].
QStringList Xelvar::removeDuplicateTags(const QStringList& tags)
{
    const QStringList decomposed = decomposeArrayOfStrings(tags);
    return orderedArrayWithDict(lowerCaseMap(decomposed), decomposed);
}

// Entries named by the hint come first, in its order and spelling; the rest follow in the order of
// their lower-case keys.
QStringList Xelvar::orderedArrayWithDict(const QMap<QString, QString>& dict, const QStringList& sortHint)
{
    if (sortHint.isEmpty())
        return dict.values();
    QMap<QString, QString> left = dict;
    QStringList ordered;
    for (const QString& tag : sortHint) {
        // Removing the key on its first match makes a repeat in the hint find nothing, which is
        // what drops duplicates.
        if (left.remove(tag.toLower()) > 0)
            ordered.append(tag);
    }
    ordered += left.values();
    return ordered;
}
