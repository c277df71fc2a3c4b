/*
 * Keeps timestamped key and value messages in memory and returns those newer than a given time.
 * Adding rebuilds the list under the lock, so a repeated pair moves to the end with a fresh time.
 * Expiry runs only while adding, so a log that gets no new messages can still return old ones.
 */
#include "search/ZBMessageLog.h"

#include <QDateTime>

namespace {

constexpr double kGlobalMessageLifetime = 60.0;
// Seconds from 1970-01-01 to the 2001-01-01 reference date.
constexpr double kReferenceDateSince1970 = 978307200.0;

} // namespace

ZBMessageLog::ZBMessageLog(Retention retention, Clock clock)
    : _retention(retention)
    , _clock(std::move(clock))
{
}

ZBMessageLog& ZBMessageLog::globalMessages()
{
    // Allocated once and not deleted, so code that runs during program exit can still use it.
    static ZBMessageLog* log = new ZBMessageLog(Retention::NewestPerValueWithin60s);
    return *log;
}

double ZBMessageLog::currentTime()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateSince1970;
}

void ZBMessageLog::addMessage(const QString& key, const QString& value)
{
    std::lock_guard lock(_lock);
    const double now = _clock();
    QList<ZBEngineMessage> kept;
    kept.reserve(_messages.size() + 1);
    for (const ZBEngineMessage& entry : std::as_const(_messages)) {
        if (entry.key == key && entry.value == value)
            continue;
        // An entry aged exactly 60 seconds goes; one aged 59.9 stays.
        if (_retention == Retention::NewestPerValueWithin60s && now - entry.time >= kGlobalMessageLifetime)
            continue;
        kept.append(entry);
    }
    kept.append(ZBEngineMessage{key, value, now});
    _messages = std::move(kept);
}

QList<ZBEngineMessage> ZBMessageLog::messagesSince(double time) const
{
    std::lock_guard lock(_lock);
    QList<ZBEngineMessage> newer;
    for (const ZBEngineMessage& entry : _messages) {
        if (entry.time > time)
            newer.append(entry);
    }
    return newer;
}

QList<ZBEngineMessage> getMessagesSince(const ZBMessageLog& engineLog, double time, const ZBMessageLog& globalLog)
{
    // The two locks are taken one after the other, and the engine's messages come first whatever
    // their times.
    QList<ZBEngineMessage> messages = engineLog.messagesSince(time);
    messages += globalLog.messagesSince(time);
    return messages;
}
