#pragma once

// The records a request queue holds until a transport slot is free, kept ranked by urgency, so the
// next launch is found without reading every record: a window scrolling through a large result
// asks for hundreds of pages at once, and a launch pass ran before each of them.
//
// A record's urgency is its priority plus the seconds since its last submission, which are
// negative; now is common to every record, so records rank by priority plus submission time for
// as long as they wait. A record waiting out a busy reply is no candidate until its launch time;
// meanwhile only its age counts for dropping it.
//
// Not locked: the queue's pending lock guards it. A record's standing (priority, time, busy wait)
// may change only through this table while the record is in it (findOrMake, then rank).

#include "requests/ZBQueueRequest.h"

#include <QString>
#include <QStringList>

#include <map>
#include <unordered_map>

class ZBPendingRequests {
public:
    // The record waiting for url, or null.
    ZBQueueRequestRef find(const QString& url) const;
    // The record waiting for url, made (unranked) when none waits; rank it once its standing is set.
    ZBQueueRequestRef findOrMake(const QString& url);
    // Adds a record (one back from a busy reply) and ranks it.
    void insert(const ZBQueueRequestRef& record, double now);
    // Places the record for its standing as it is now.
    void rank(const ZBQueueRequestRef& record, double now);
    void remove(const QString& url);
    QStringList urls() const;
    qsizetype size() const { return qsizetype(_entries.size()); }

    // Takes out the most urgent record that may be launched at now (null when none may). While more
    // than maxPending wait, optional records older than their priority allows (urgency below
    // staleScore) are dropped first, never the one taken.
    ZBQueueRequestRef takeMostUrgent(double now, qsizetype maxPending, double staleScore);

private:
    // Ties go to the record that was ranked first.
    struct Rank {
        double key;
        quint64 order;
    };
    struct MostFirst {
        bool operator()(const Rank& a, const Rank& b) const
        {
            return a.key != b.key ? a.key > b.key : a.order < b.order;
        }
    };
    struct LeastFirst {
        bool operator()(const Rank& a, const Rank& b) const
        {
            return a.key != b.key ? a.key < b.key : a.order < b.order;
        }
    };
    struct Entry;
    using ByUrgency = std::map<Rank, Entry*, MostFirst>;
    using ByTime = std::map<Rank, Entry*, LeastFirst>;
    struct Entry {
        ZBQueueRequestRef record;
        quint64 order = 0;
        bool ranked = false;
        bool waiting = false;        // in _waiting rather than _ready
        ByUrgency::iterator ready;
        ByTime::iterator wait;
        bool inStale = false;
        ByTime::iterator stale;
    };

    void unrank(Entry& entry);
    void place(Entry& entry, double now);

    std::unordered_map<QString, Entry> _entries;
    ByUrgency _ready;    // may launch: priority + submission time, the most urgent first
    ByTime _waiting;     // waiting out a busy reply: by launch time
    ByTime _stale;       // optional ones: the urgency they are dropped by, the stalest first
    quint64 _nextOrder = 0;
};
