#pragma once

// The contract both property-list targets check on every value the reader accepts: it is no
// bigger than the input allowed, and it comes back unchanged through both writers (XML keeps
// dates to the second, and may refuse text it cannot hold, but never writes what it cannot read).

#include "FuzzSupport.h"

#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/PropertyList.h"

#include <QDebug>

namespace Fuzz {

inline quint64 nodeCount(const QVariant& value)
{
    quint64 count = 1;
    if (value.typeId() == QMetaType::QVariantList)
        for (const QVariant& item : value.toList())
            count += nodeCount(item);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            count += 1 + nodeCount(it.value());
    }
    return count;
}

inline QString describe(const QVariant& value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

inline void checkPropertyList(const QByteArray& bytes)
{
    using PropertyList::Format;
    const PropertyList::DecodeResult read = PropertyList::decode(bytes);
    FUZZ_CHECK(read.ok() == read.value.isValid(), "a read gives a value or an error, never both");
    if (!read.ok())
        return;
    FUZZ_CHECK(nodeCount(read.value) * 16 <= PropertyList::detail::expansionLimit(bytes.size()),
               "a value read is no bigger than its input allows");
    // Both writers refuse a NUL or an unpaired surrogate rather than write other text.
    if (holdsUnwritableText(read.value)) {
        FUZZ_CHECK(PropertyList::encode(read.value, Format::Binary).isEmpty(), "text no writer can hold is refused");
        return;
    }
    const QByteArray binary = PropertyList::encode(read.value, Format::Binary);
    FUZZ_CHECK(!binary.isEmpty(), "every value read can be written as binary");
    const PropertyList::DecodeResult fromBinary = PropertyList::decode(binary);
    if (!fromBinary.ok() || !sameValue(fromBinary.value, read.value))
        fail("binary round trip", describe(read.value) + QStringLiteral(" came back as ") + describe(fromBinary.value));
    const QByteArray xml = PropertyList::encode(read.value, Format::Xml);
    if (xml.isEmpty())
        return;
    const PropertyList::DecodeResult fromXml = PropertyList::decode(xml);
    FUZZ_CHECK(fromXml.ok(), "XML we write reads back");
    if (!sameValue(fromXml.value, toWholeSeconds(read.value)))
        fail("XML round trip", describe(read.value) + QStringLiteral(" came back as ") + describe(fromXml.value));
}

} // namespace Fuzz
