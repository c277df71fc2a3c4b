#pragma once

// How a cloud reads the reply items (ZBReplyItem maps) of its section. A "count" arrives as text
// or as a number; as text its value is read from its leading number, as the server writes counts
// ("12", "0.35", "3 files"), and a text that does not begin with one counts 0.
// Pure functions; any thread.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace VKCloudItems {

inline const QString kTitle = QStringLiteral("title");
inline const QString kCount = QStringLiteral("count");
inline const QString kURL = QStringLiteral("url");
inline const QString kClickRemoves = QStringLiteral("clickRemoves");
inline const QString kStatus = QStringLiteral("status");
inline const QString kFilePath = QStringLiteral("filePath");

// The leading number of value (blanks before it skipped), 0 when there is none or it is not finite.
double leadingNumber(const QVariant& value);

// The float value of the item's "count": its relevance.
inline double relevance(const QVariantMap& item)
{
    return leadingNumber(item.value(kCount));
}

// The integer value of the item's "count" (the fraction dropped): its number of documents.
int count(const QVariantMap& item);

// Whether the item is already part of the search, so a click removes it.
inline bool clickRemoves(const QVariantMap& item)
{
    return item.contains(kClickRemoves);
}

inline QString title(const QVariantMap& item)
{
    return item.value(kTitle).toString();
}

} // namespace VKCloudItems
