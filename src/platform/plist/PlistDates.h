#pragma once

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC; QDateTime counts from 1970.

#include "platform/files/ReferenceDate.h"

#include <QDateTime>

#include <cstdint>
#include <limits>

namespace PropertyList::detail {

inline QDateTime dateFromReferenceMSecs(qint64 msecsSince2001)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSince2001 + kReferenceDateMSecsSince1970, Qt::UTC);
}

inline qint64 referenceMSecsFromDate(const QDateTime& date)
{
    return date.toMSecsSinceEpoch() - kReferenceDateMSecsSince1970;
}

// libplist keeps dates as 32-bit seconds around 2001 (1933 to 2069); no list holds others.
inline bool isReferenceSecondsInRange(qint64 seconds)
{
    return seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max();
}

} // namespace PropertyList::detail
