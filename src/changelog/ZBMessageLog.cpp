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

QString ZBMessageLog::identity(const QString& key, const QString& value)
{
    return key + QChar(0) + value;
}

bool ZBMessageLog::aged(double now, double time) const
{
    return _retention == Retention::NewestPerValueWithin60s && now - time >= kGlobalMessageLifetime;
}

void ZBMessageLog::dropFirst()
{
    const Slot& first = _slots.front();
    if (first.replaced)
        --_replaced;
    else
        _newest.remove(identity(first.message.key, first.message.value));
    _slots.pop_front();
    ++_firstSerial;
}

void ZBMessageLog::dropAged(double now)
{
    if (_retention != Retention::NewestPerValueWithin60s)
        return;
    if (!_inTimeOrder) {
        compact(now);
        return;
    }
    while (!_slots.empty() && (_slots.front().replaced || aged(now, _slots.front().message.time)))
        dropFirst();
}

void ZBMessageLog::compact(double now)
{
    std::deque<Slot> kept;
    _newest.clear();
    _firstSerial = 0;
    _replaced = 0;
    _inTimeOrder = true;
    for (Slot& slot : _slots) {
        if (slot.replaced || aged(now, slot.message.time))
            continue;
        if (!kept.empty() && slot.message.time < kept.back().message.time)
            _inTimeOrder = false;
        _newest.insert(identity(slot.message.key, slot.message.value), quint64(kept.size()));
        kept.push_back(std::move(slot));
    }
    _slots.swap(kept);
}

void ZBMessageLog::addMessage(const QString& key, const QString& value)
{
    std::lock_guard lock(_lock);
    double now = onTicks(_clock());
    // A poll already answered with a time at or past now: this entry must come after it.
    if (now <= _readMark)
        now = tickAfter(_readMark);
    dropAged(now);
    const QString id = identity(key, value);
    if (const auto it = _newest.constFind(id); it != _newest.cend()) {
        _slots[size_t(*it - _firstSerial)].replaced = true;
        ++_replaced;
    }
    if (!_slots.empty() && now < _slots.back().message.time)
        _inTimeOrder = false;
    _newest.insert(id, _firstSerial + quint64(_slots.size()));
    _slots.push_back(Slot{ZBEngineMessage{key, value, now}, false});
    if (_replaced > qsizetype(_slots.size()) / 2)
        compact(now);
}

QList<ZBEngineMessage> ZBMessageLog::messagesSince(double time, double upTo) const
{
    std::lock_guard lock(_lock);
    QList<ZBEngineMessage> newer;
    for (const Slot& slot : _slots) {
        if (!slot.replaced && slot.message.time > time && slot.message.time <= upTo)
            newer.append(slot.message);
    }
    return newer;
}

double ZBMessageLog::markRead(double atLeast) const
{
    std::lock_guard lock(_lock);
    double mark = std::max({onTicks(_clock()), _readMark, atLeast});
    for (const Slot& slot : _slots) {
        if (!slot.replaced)
            mark = std::max(mark, slot.message.time);
    }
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
