/*
 * Holds pending requests, one record per URL, and hands them out by urgency, lowest key first.
 * _entries holds the records, while _ready, _waiting and _stale index them, and an entry keeps its
 * iterators into these so it can be taken out directly. A position is a snapshot of the record's
 * standing: after a change, rank must be called to move it. takeMostUrgent revives waiting
 * entries, prunes stale ones, then removes and returns the best.
 */
#include "requests/ZBPendingRequests.h"

ZBQueueRequestRef ZBPendingRequests::find(const QString& url) const
{
    const auto it = _entries.find(url);
    return it != _entries.end() ? it->second.record : nullptr;
}

ZBQueueRequestRef ZBPendingRequests::findOrMake(const QString& url)
{
    // A new entry is not ranked here, so takeMostUrgent cannot return it until rank or insert
    // places it.
    Entry& entry = _entries[url];
    if (!entry.record) {
        entry.record = std::make_shared<ZBQueueRequest>(url);
        entry.order = _nextOrder++;
    }
    return entry.record;
}

void ZBPendingRequests::insert(const ZBQueueRequestRef& record, double now)
{
    Entry& entry = _entries[record->url()];
    unrank(entry);
    entry.record = record;
    entry.order = _nextOrder++;
    place(entry, now);
}

void ZBPendingRequests::rank(const ZBQueueRequestRef& record, double now)
{
    const auto it = _entries.find(record->url());
    // A record that has since been replaced under its URL is ignored.
    if (it == _entries.end() || it->second.record != record)
        return;
    unrank(it->second);
    place(it->second, now);
}

void ZBPendingRequests::remove(const QString& url)
{
    const auto it = _entries.find(url);
    if (it == _entries.end())
        return;
    // The indexes point at the entry, so it has to leave them before it is erased.
    unrank(it->second);
    _entries.erase(it);
}

QStringList ZBPendingRequests::urls() const
{
    QStringList urls;
    urls.reserve(qsizetype(_entries.size()));
    for (const auto& [url, entry] : _entries)
        urls.append(url);
    return urls;
}

void ZBPendingRequests::unrank(Entry& entry)
{
    if (!entry.ranked)
        return;
    if (entry.waiting)
        _waiting.erase(entry.wait);
    else
        _ready.erase(entry.ready);
    if (entry.inStale)
        _stale.erase(entry.stale);
    entry.ranked = false;
    entry.inStale = false;
}

void ZBPendingRequests::place(Entry& entry, double now)
{
    const ZBQueueRequest::Standing standing = entry.record->standing();
    // Strictly later than now: a launchAfter of 105 waits at 104 and is ready at 105. This matches
    // the test in takeMostUrgent, whose loop would otherwise never end.
    entry.waiting = standing.launchAfter && *standing.launchAfter > now;
    // Waiting, a record is no candidate, and only its age counts against it.
    const double urgency = entry.waiting ? standing.time : standing.priority + standing.time;
    if (entry.waiting)
        entry.wait = _waiting.emplace(Rank{*standing.launchAfter, entry.order}, &entry).first;
    else
        entry.ready = _ready.emplace(Rank{urgency, entry.order}, &entry).first;
    entry.inStale = standing.discardable;
    if (entry.inStale)
        entry.stale = _stale.emplace(Rank{urgency, entry.order}, &entry).first;
    entry.ranked = true;
}

ZBQueueRequestRef ZBPendingRequests::takeMostUrgent(double now, qsizetype maxPending, double staleScore)
{
    // Records whose busy wait is over become candidates again.
    while (!_waiting.empty() && _waiting.begin()->first.key <= now) {
        Entry& entry = *_waiting.begin()->second;
        unrank(entry);
        place(entry, now);
    }
    Entry* best = _ready.empty() ? nullptr : _ready.begin()->second;
    // Dropped only once the best is known, so that a stale record that is the best still goes out.
    for (auto it = _stale.begin(); size() > maxPending && it != _stale.end() && it->first.key < now + staleScore;) {
        // With now 1000 and staleScore -60, a key of 930 is dropped and one of 950 ends the loop.
        // The iterator moves on first because remove erases its element.
        Entry* entry = it->second;
        ++it;
        if (entry != best)
            remove(entry->record->url());
    }
    if (!best)
        return nullptr;
    ZBQueueRequestRef record = best->record;
    remove(record->url());
    return record;
}
