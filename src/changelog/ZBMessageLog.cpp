#include "changelog/ZBMessageLog.h"

#include "platform/files/ReferenceDate.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGlobalMessageLifetime = 60.0;

} // namespace

ZBMessageLog::ZBMessageLog(Retention retention, Clock clock)
    : _retention(retention)
    , _clock(std::move(clock))
{
}

ZBMessageLog& ZBMessageLog::globalMessages()
{
    static ZBMessageLog* log = new ZBMessageLog(Retention::NewestPerValueWithin60s);
    return *log;
}

double ZBMessageLog::currentTime()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kCFAbsoluteTimeIntervalSince1970;
}

void ZBMessageLog::addMessage(const QString& key, const QString& value)
{
    std::lock_guard lock(_lock);
    double now = _clock();
    // A poll already answered with a time at or past now: this entry must come after it.
    if (now <= _readMark)
        now = std::nextafter(_readMark, std::numeric_limits<double>::infinity());
    QList<ZBEngineMessage> kept;
    kept.reserve(_messages.size() + 1);
    for (const ZBEngineMessage& entry : std::as_const(_messages)) {
        if (entry.key == key && entry.value == value)
            continue;
        if (_retention == Retention::NewestPerValueWithin60s && now - entry.time >= kGlobalMessageLifetime)
            continue;
        kept.append(entry);
    }
    kept.append(ZBEngineMessage{key, value, now});
    _messages = std::move(kept);
}

QList<ZBEngineMessage> ZBMessageLog::messagesSince(double time, double upTo) const
{
    std::lock_guard lock(_lock);
    QList<ZBEngineMessage> newer;
    for (const ZBEngineMessage& entry : _messages) {
        if (entry.time > time && entry.time <= upTo)
            newer.append(entry);
    }
    return newer;
}

double ZBMessageLog::markRead(double atLeast) const
{
    std::lock_guard lock(_lock);
    double mark = std::max({_clock(), _readMark, atLeast});
    for (const ZBEngineMessage& entry : _messages)
        mark = std::max(mark, entry.time);
    _readMark = mark;
    return mark;
}

QList<ZBEngineMessage> getMessagesSince(const ZBMessageLog& engineLog, double time, const ZBMessageLog& globalLog)
{
    QList<ZBEngineMessage> messages = engineLog.messagesSince(time);
    messages += globalLog.messagesSince(time);
    return messages;
}

ZBMessagePoll pollMessagesSince(const ZBMessageLog& engineLog, double time, const ZBMessageLog& globalLog)
{
    // The answer's time is the later of the two marks, and both logs are raised to it before they
    // are read: every entry either log holds now comes with this poll, and every later one is past
    // its time. (Answering with the earlier mark held back the other log's entries of the same clock
    // tick, bumped past its own mark, for as long as the clock did not move.)
    const double upTo = std::max(engineLog.markRead(), globalLog.markRead());
    engineLog.markRead(upTo);
    globalLog.markRead(upTo);
    ZBMessagePoll poll{engineLog.messagesSince(time, upTo), upTo};
    poll.messages += globalLog.messagesSince(time, upTo);
    return poll;
}
