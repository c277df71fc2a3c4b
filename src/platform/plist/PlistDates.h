#pragma once

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC; QDateTime counts from 1970.

#include <QDateTime>

#include <cstdint>
#include <limits>

namespace PropertyList::detail {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
inline constexpr qint64 kReferenceDateMSecs = 978307200000;

inline QDateTime dateFromReferenceMSecs(qint64 msecsSince2001)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSince2001 + kReferenceDateMSecs, Qt::UTC);
}

inline qint64 referenceMSecsFromDate(const QDateTime& date)
{
    return date.toMSecsSinceEpoch() - kReferenceDateMSecs;
}

// libplist keeps dates as 32-bit seconds around 2001 (1933 to 2069); no list holds others.
inline bool isReferenceSecondsInRange(qint64 seconds)
{
    return seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max();
}

} // namespace PropertyList::detail
