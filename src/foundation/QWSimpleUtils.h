#pragma once

// Small conversions shared by every subsystem: lock tokens, CRC-32, numbers as text and back, and
// moving a rectangle into another. All are pure or self-contained and may be called from any thread.

#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// The toolbox of class methods that other helpers live beside.
class QWSimpleUtils {
public:
    // A new lock on every call, never the same object as any other. Owners keep it for as long as
    // the data it guards lives (process-wide tables keep theirs for the life of the process).
    static std::shared_ptr<std::recursive_mutex> uniqueObject();
};

// The CRC-32 of ISO 3309 / IEEE 802.3 (reflected, preset to all ones, result inverted). 0 for no bytes.
uint32_t CRC32(const void* bytes, size_t length);

// value with digits - 1 decimals (none when digits is 1 or less), always with a full stop as the
// decimal mark whatever the process locale is.
QString DoubleToString(double value, int digits);

// The double at the start of text, read as decimal or hexadecimal floating-point notation (as
// strtod does in the C locale; leading white space is skipped). 0 when text does not begin with a
// number.
double StringToNumber(const QString& text);

// rect moved, never resized, to lie inside container, in coordinates whose y grows upwards. A
// rectangle wider than the container ends on the container's left edge, one taller than it on its
// top edge; one that lies wholly outside is moved in the same way.
QRectF MoveRectInsideRect(const QRectF& container, const QRectF& rect);
