#pragma once

// MetadataQuery: one query of the metadata index, run once or kept live, with its results.
//
// Made with create() from a query text (null, with a line in the log, when the text does not
// parse) or with createSubset() under a parent query: the subset's results are the items that
// match the parent's query and its own, in the parent's scope narrowed by its own scope if it has
// one, capped by its own maximum count only. A subset's first pass waits until the parent has
// finished its own first pass (or stopped).
//
// Set scope, maximum count and batching before execute(). Execution waits until the index is
// ready (its first crawl done), so the first pass is complete; then:
// - Synchronous: the results are there when execute() returns; no progress or finished
//   notification is sent.
// - Asynchronous: execute() returns at once; the results are handed out by progress
//   notifications (the first batch firstMaxItems long, then progressMaxItems each, one batch per
//   turn of the event loop), then finished is sent once.
// - Live (either way): after the first pass, changes of the index reach the query as update
//   notifications with the items added to, changed in and removed from the results
//   (kMDQueryUpdateAddedItems / ChangedItems / RemovedItems). Only the items that
//   changed are tested again; changes are gathered for updateMaxMs, or until updateMaxItems
//   items are waiting. A query whose text holds $time.now is run again whole every
//   timeRefreshInterval, and its update lists what entered and left.
//
// Order and cap: the first pass takes the matching items in the index's table order, the first
// maxCount of them; items that enter later are appended. While the cap is reached, newly matching
// items are left out; when results then leave, the query is run again whole so the freed places
// are filled.
//
// Threads: the object lives on the thread that makes it. An asynchronous or live execution must
// be started on that thread, which needs a running event loop: notifications are this object's
// signals, sent on that thread, and the results change only there, just before the notification
// that reports the change. stop(), the result accessors and the destructor belong to that thread
// too. A query that runs once synchronously may be used on a thread without an event loop.

#include "platform/mdindex/index/MDItem.h"
#include "platform/mdindex/queries/MDItemSet.h"
#include "platform/mdindex/queries/MetadataQueryScope.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class MDIndex;
class QTimer;
struct MetadataQueryLink;
class MetadataQueryPostBox;

// The lists of one notification. A progress notification lists the results it hands out in added.
struct MetadataQueryChanges {
    std::vector<MDItemRef> added;
    std::vector<MDItemRef> changed;
    std::vector<MDItemRef> removed;
    bool isEmpty() const { return added.empty() && changed.empty() && removed.empty(); }
};
Q_DECLARE_METATYPE(MetadataQueryChanges)

// The six batching fields. All results are gathered at once, so the first and progress
// batches are cut by count alone; their time fields are kept for callers that read and raise them.
struct MetadataQueryBatching {
    qsizetype firstMaxItems = 1000;
    int firstMaxMs = 1000;
    qsizetype progressMaxItems = 20000;
    int progressMaxMs = 1000;
    qsizetype updateMaxItems = 1000;
    int updateMaxMs = 100;
};

// One distinct value of a value-list attribute among the results and how many results hold it.
struct MetadataQueryValueCount {
    QVariant value;
    qsizetype count = 0;
};

class MetadataQuery : public QObject {
    Q_OBJECT
public:
    enum class Mode { Asynchronous, Synchronous };
    enum class Updates { Once, Live };
    // Seconds since the epoch; $time.now of the evaluations.
    using Clock = std::function<double()>;

    // Null, and one line in the log, when the text does not parse. The index defaults to
    // MDIndex::shared() and must outlive the query.
    static std::unique_ptr<MetadataQuery> create(const QString& queryText, const QStringList& valueListAttributes = {},
                                                 MDIndex* index = nullptr);
    // A query over the parent's (on the parent's index). The parent may live on another thread
    // and may be destroyed first. Null when the text does not parse.
    static std::unique_ptr<MetadataQuery> createSubset(const MetadataQuery& parent, const QString& queryText,
                                                       const QStringList& valueListAttributes = {});
    ~MetadataQuery() override;

    QString queryText() const;
    QStringList valueListAttributes() const { return _valueListAttributes; }

    // Settings, taken by execute(); later changes do nothing to a running query. A subset reads
    // its parents' scopes when its own first pass starts.
    // Paths and scope tokens; empty (the default) means everything the index holds.
    void setSearchScope(const QStringList& scope);
    QStringList searchScope() const { return _scopeEntries; }
    // 0 (the default): no limit.
    void setMaxCount(qsizetype maxCount);
    qsizetype maxCount() const { return _maxCount; }
    void setBatchingParameters(const MetadataQueryBatching& batching);
    MetadataQueryBatching batchingParameters() const { return _batching; }
    void setClock(Clock clock);
    void setTimeRefreshInterval(std::chrono::milliseconds interval);

    // False (and a line in the log) when the query was executed before, or for an asynchronous
    // or live run from a thread other than the object's; a synchronous run also fails when
    // gIsTerminating is set while it waits for the index or the parent.
    bool execute(Mode mode, Updates updates);
    // Ends the query: no notification is sent after it returns, queued ones included. The
    // results stay as they are.
    void stop();
    bool isStopped() const { return _stopped; }
    // Whether the first pass has been handed out (finished was sent, or execute() returned for
    // a synchronous run).
    bool hasFinished() const { return _firstPassDone; }

    // While updates are off, changes are held; turning them on delivers what was held.
    void disableUpdates();
    void enableUpdates();

    qsizetype resultCount() const { return qsizetype(_results.size()); }
    // How many results the first pass hands out in all, known from its first notification on (0
    // before), so a reader can size for the whole pass at once; the result count once it is over.
    qsizetype firstPassCount() const { return _firstPassDone ? resultCount() : qsizetype(_firstPass.size()); }
    // Null when index is out of range.
    MDItemRef resultAtIndex(qsizetype index) const;
    // The result's value as the index hands it out; invalid when out of range or absent.
    QVariant valueOfAttribute(const QString& attribute, qsizetype index) const;
    const std::vector<MDItemRef>& results() const { return _results; }
    // The distinct values of a value-list attribute among the results, in order of first
    // appearance, with the number of results holding each. Each element of a list value counts
    // on its own. Empty for an attribute not named at creation.
    QList<MetadataQueryValueCount> valueList(const QString& attribute) const;

signals:
    void progress(const MetadataQueryChanges& changes);
    // Sent with each first-pass batch, after progress, for a reader that takes the new results
    // from results(): it needs no list of the batch, which costs a count taken and let go again on
    // each of its items (a tenth of a large search's time), made only while progress is heard.
    void batchHandedOut();
    void finished();
    void updated(const MetadataQueryChanges& changes);

private:
    MetadataQuery(std::shared_ptr<MetadataQueryLink> link, const QStringList& valueListAttributes, MDIndex& index);

    // MetadataQuery.cpp: starting.
    bool waitSynchronously();
    void waitForParent();
    void waitForIndex();
    void runFirstPass();
    void reserveForFirstPass();
    void handOutNextBatch();
    void finishFirstPass();
    // MetadataQueryLive.cpp: live updates.
    void startObserving();
    void stopObserving();
    void takeIndexChanges(quint64 generation, const std::vector<MDItemRef>& touched);
    void scheduleDelivery();
    void deliverUpdates();
    void applyTouched(MetadataQueryChanges& changes, double now);
    void runAgain(MetadataQueryChanges& changes, double now);
    bool matches(const MDItem& item, double now) const;
    void appendResult(MDItemRef item);
    // Makes _members hold every result, once a first pass taken whole left it empty.
    void fillMembers();
    void removeResults(const std::vector<MDItemRef>& gone);
    bool post(std::function<void()> fn);

    const std::shared_ptr<MetadataQueryLink> _link;
    const std::shared_ptr<MetadataQueryPostBox> _postBox;
    const QStringList _valueListAttributes;
    MDIndex& _index;

    QStringList _scopeEntries;
    qsizetype _maxCount = 0;
    MetadataQueryBatching _batching;
    Clock _clock;
    std::chrono::milliseconds _timeRefreshInterval{60000};

    // State of the run, on the object's thread.
    MetadataQueryScope _scope;
    bool _executed = false;
    bool _live = false;
    bool _asynchronous = false;
    bool _stopped = false;
    bool _firstPassDone = false;
    bool _updatesEnabled = true;
    bool _capped = false;   // the cap left matching items out
    std::vector<MDItemRef> _results;
    MDItemSet _members;   // the results' items, kept for live queries only
    // False while a live query's first pass, taken whole, is not yet in _members: its updates
    // fill it at their first look.
    bool _membersFilled = true;
    std::vector<MDItemRef> _firstPass;   // the items before _handedOut are moved into the results
    size_t _handedOut = 0;

    quint64 _generation = 0;   // of the table the results reflect
    quint64 _observerId = 0;
    std::vector<MDItemRef> _touched;   // changed in the index since the last update, first touch first
    MDItemSet _touchedSet;
    bool _needsRunAgain = false;
    QTimer* _deliveryTimer = nullptr;
    QTimer* _timeRefreshTimer = nullptr;
};
