/*
 * Turns one change into a QVariantMap and back; asDict() writes the same three keys that the map
 * constructor reads, so a value survives the round trip.
 */
#include "platform/fsevents/FileSystemEvent.h"

FileSystemEvent::FileSystemEvent(quint64 eventId, const QString& eventPath, quint32 eventFlag)
    : _evFlag(eventFlag)
    , _evId(eventId)
    , _evPath(eventPath)
{
}

FileSystemEvent::FileSystemEvent(const QVariantMap& dict)
    : _evFlag(dict.value(QStringLiteral("evFlag")).toUInt())
    , _evId(dict.value(QStringLiteral("evId")).toULongLong())
    , _evPath(dict.value(QStringLiteral("evPath")).toString())
{
}

QVariantMap FileSystemEvent::asDict() const
{
    return {
        {QStringLiteral("evFlag"), QVariant::fromValue<quint32>(_evFlag)},
        {QStringLiteral("evId"), QVariant::fromValue<quint64>(_evId)},
        {QStringLiteral("evPath"), _evPath},
    };
}

QString FileSystemEvent::description() const
{
    // The flag prints as a signed number: 0x20 shows as 32, a value with its top bit set as
    // negative.
    return QStringLiteral("FS Event- evID= %1, evPath= %2, evFlag= %3").arg(_evId).arg(_evPath).arg(qint32(_evFlag));
}
