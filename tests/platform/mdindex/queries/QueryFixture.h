#pragma once

// A temporary tree with an index over it, and a recorder of a query's notifications.

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQuery.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace MDQueriesTest {

class Tree {
public:
    // extraRoots are indexed too (folders made when missing).
    explicit Tree(const QStringList& extraRoots = {});
    ~Tree();

    QString root() const { return _dir.path() + u"/root"_qs; }
    QString path(const QString& relative) const { return root() + u'/' + relative; }
    MDIndex& index() { return *_index; }

    // A file below the root (folders made as needed) with the given contents.
    void file(const QString& relative, const QByteArray& contents = "x") const;
    // Tags as the tag store writes them.
    void tags(const QString& relative, const QStringList& tags) const;
    // Starts the index and waits for its first crawl; false on a time-out.
    bool start();
    // Ends the index (its store written) and makes it anew over the same roots and store, neither
    // loaded nor started: a program run again.
    void reopen();
    // Tells the index a path changed or vanished, and waits until it has applied that.
    void changed(const QString& relative);
    void removed(const QString& relative);

private:
    QTemporaryDir _dir;
    QStringList _extraRoots;
    MDIndex::Options _options;
    std::unique_ptr<MDIndex> _index;
};

// Names of the items (last components), sorted, joined by spaces with a prefix each.
QString names(const std::vector<MDItemRef>& items, const QString& prefix = {});
QString resultNames(const MetadataQuery& query);

// Records notifications as text: "progress +a +b", "finished", "update +c ~d -e".
class Recorder : public QObject {
    Q_OBJECT
public:
    // Batches::Unheard leaves the progress notification unconnected, as the master query does.
    enum class Batches { Heard, Unheard };
    explicit Recorder(MetadataQuery& query, Batches batches = Batches::Heard);
    QStringList events;
    QList<qsizetype> countsAtProgress;
    QList<qsizetype> firstPassCountsAtProgress;
    QString resultsAtFinish;   // resultNames when the query finished
    int updates = 0;
    bool finished = false;
};

// Runs the event loop until pred holds, up to timeout.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Returns once everything the index was told before has reached the query and the calls the
// query queues for itself in answer have run, so that "nothing arrived" can be asserted: the index
// is flushed (its observers have run), then a marker is queued on the query's thread behind the
// index's notifications, and from there two more, each behind what the one before may have
// queued (a first pass runs, hands out, finishes; a change is taken, then delivered). Live
// queries deliver through queued calls only when updateMaxItems is 1 (else by a timer).
// False when the markers do not come through.
bool drain(MDIndex& index, MetadataQuery& query);

} // namespace MDQueriesTest
