#pragma once

// A change log of ZBEngineMessage entries. Each per-request engine keeps one (newest entry per
// value, never ageing); one process-wide global log takes the document layer's and the palette
// pass's entries (newest per value, younger than 60 s, trimmed only when something is added).
// Every add and read holds the log's own lock, so writers on any thread and the polling server
// thread may meet.

#include "changelog/ZBEngineMessage.h"

#include <QHash>
#include <QList>

#include <deque>
#include <functional>
#include <limits>
#include <mutex>

class ZBMessageLog {
public:
    enum class Retention {
        NewestPerValue,           // an engine's log
        NewestPerValueWithin60s,  // the global log
    };
    // Seconds since 2001-01-01 00:00 GMT; tests pass their own. The log keeps its times in whole
    // microseconds, so a time written with six decimals reads back as the same number.
    using Clock = std::function<double()>;

    explicit ZBMessageLog(Retention retention, Clock clock = currentTime);
    ZBMessageLog(const ZBMessageLog&) = delete;
    ZBMessageLog& operator=(const ZBMessageLog&) = delete;

    // The process-wide global log. Made on first use, never freed.
    static ZBMessageLog& globalMessages();
    static double currentTime();

    // Appends (key, value) at the current time, first dropping the entry of the same key and
    // value and, in the global log, every entry 60 s old or older. The time is later than every
    // mark handed out by markRead, even within the same tick of the clock, by a microsecond at
    // least.
    void addMessage(const QString& key, const QString& value);
    // The entries logged strictly after time and no later than upTo, in log order.
    QList<ZBEngineMessage> messagesSince(double time, double upTo = std::numeric_limits<double>::infinity()) const;
    // A time no earlier than any entry logged so far and earlier than every entry logged later:
    // what a poll answers with, so the next poll (asking for entries strictly after it) misses
    // none and sees none twice. The mark is raised to atLeast, so a poll over two logs can answer
    // with one time that both logs' later entries exceed.
    double markRead(double atLeast = -std::numeric_limits<double>::infinity()) const;

private:
    // An entry and whether a later one of the same key and value has replaced it. Replaced
    // entries are skipped by readers and left out when the log is next compacted, so an add
    // costs the same however many entries the log holds: a folder's worth of documents
    // dropping their facts at once logs an entry each.
    struct Slot {
        ZBEngineMessage message;
        bool replaced = false;
    };
    static QString identity(const QString& key, const QString& value);
    bool aged(double now, double time) const;
    void dropAged(double now);
    void compact(double now);
    void dropFirst();

    const Retention _retention;
    const Clock _clock;
    mutable std::mutex _lock;  // guards everything below
    std::deque<Slot> _slots;
    // The serial number of every entry not replaced, by key and value; an entry's place in
    // _slots is its number less that of the first.
    QHash<QString, quint64> _newest;
    quint64 _firstSerial = 0;
    qsizetype _replaced = 0;
    // Whether the entries' times never go down along the log: then the aged entries are the
    // first ones. A clock set back breaks it until the next compaction.
    bool _inTimeOrder = true;
    mutable double _readMark = -std::numeric_limits<double>::infinity();
};

struct ZBMessagePoll {
    QList<ZBEngineMessage> messages;
    double time = 0;  // the time the client passes to its next poll
};

// An engine's poll: its own entries newer than time, then the global log's. The two logs are
// locked one after the other, never together.
QList<ZBEngineMessage> getMessagesSince(const ZBMessageLog& engineLog, double time,
                                        const ZBMessageLog& globalLog = ZBMessageLog::globalMessages());
// A poll's answer: the entries of both logs after time up to the poll's own time, which the
// client passes back next. An entry logged while (or in the same millisecond as) the poll is
// answered comes with the next poll: every entry is delivered exactly once.
ZBMessagePoll pollMessagesSince(const ZBMessageLog& engineLog, double time,
                                const ZBMessageLog& globalLog = ZBMessageLog::globalMessages());
