#pragma once

// Stored dates and time stamps count seconds from the reference date 2001-01-01 00:00:00 UTC;
// the kernel and QDateTime count from 1970. The one definition of the distance between the two.

#include <QtGlobal>

// Seconds from 1970-01-01 to 2001-01-01 (UTC).
inline constexpr double kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
inline constexpr qint64 kReferenceDateMSecsSince1970 = 978307200000;
