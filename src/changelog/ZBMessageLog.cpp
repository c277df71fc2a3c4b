#include "changelog/ZBMessageLog.h"

#include "platform/files/ReferenceDate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kGlobalMessageLifetime = 60.0;

// A client passes a reply's time back as a decimal text, "%f"-style with six places: a time that
// text cannot hold exactly comes back a little off. Log times are whole microseconds, each the
// double nearest its six-place text, so they come back unchanged, and an entry logged in the tick
// of an answer goes a whole microsecond past it, which no six-place text rounds away. (Bumped by
// the least double step instead, such an entry was lost for good to a client whose text of the
// answer rounded up: about one in four of the milliseconds a poll could answer at.)
constexpr double kTicksPerSecond = 1e6;

double onTicks(double time)
{
    return std::round(time * kTicksPerSecond) / kTicksPerSecond;
}

double tickAfter(double time)
{
    return (std::round(time * kTicksPerSecond) + 1) / kTicksPerSecond;
}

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
    using namespace std::chrono;
    const qint64 sinceReference = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()
                                  - kReferenceDateMSecsSince1970 * 1000;
    return double(sinceReference) / kTicksPerSecond;
}

void ZBMessageLog::addMessage(const QString& key, const QString& value)
{
    std::lock_guard lock(_lock);
    double now = onTicks(_clock());
    // A poll already answered with a time at or past now: this entry must come after it.
    if (now <= _readMark)
        now = tickAfter(_readMark);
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
    double mark = std::max({onTicks(_clock()), _readMark, atLeast});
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
