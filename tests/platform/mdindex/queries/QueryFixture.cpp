/*
 * Puts a real index over a temporary folder and turns a query's signals into text that tests can
 * compare. A test writes files and tags through Tree, starts the index, attaches a Recorder before
 * it executes the query, and then turns the event loop until a condition holds or all queued work
 * has passed. Item names are sorted before they are joined, so comparisons do not depend on result
 * order.
 */
#include "QueryFixture.h"

#include "xelvar/Xelvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace MDQueriesTest {

Tree::Tree(const QStringList& extraRoots)
    : _extraRoots(extraRoots)
{
    QDir().mkpath(root());
    for (const QString& extra : extraRoots)
        QDir().mkpath(extra);
    _options.roots = QStringList{root()} + extraRoots;
    _options.storeFolder = _dir.path() + u"/store"_qs;
    _options.crawlThreads = 2;
    // Made but not started, which leaves a test time to fill the tree before the first crawl.
    _index = std::make_unique<MDIndex>(_options);
}

Tree::~Tree()
{
    // The index has to end before the extra roots it covers are deleted.
    _index.reset();
    for (const QString& extra : _extraRoots)
        QDir(extra).removeRecursively();
}

void Tree::file(const QString& relative, const QByteArray& contents) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(contents);
}

void Tree::tags(const QString& relative, const QStringList& tags) const
{
    // The call returns an optional that holds a value on failure, so an empty one means the tags
    // were written.
    ASSERT_FALSE(Xelvar::setUserTags(tags, path(relative)).has_value());
}

bool Tree::start()
{
    _index->start();
    return _index->waitUntilReady(std::chrono::seconds(60));
}

void Tree::reopen()
{
    // Reset first: a plain assignment would build the new index while the old one still had the
    // same store open.
    _index.reset();
    _index = std::make_unique<MDIndex>(_options);
}

void Tree::changed(const QString& relative)
{
    _index->pathChanged(path(relative));
    _index->flush();
}

void Tree::removed(const QString& relative)
{
    _index->pathRemoved(path(relative));
    _index->flush();
}

QString names(const std::vector<MDItemRef>& items, const QString& prefix)
{
    QStringList list;
    for (const MDItemRef& item : items)
        list.append(prefix + item->name());
    list.sort();
    return list.join(u' ');
}

QString resultNames(const MetadataQuery& query)
{
    return names(query.results());
}

Recorder::Recorder(MetadataQuery& query, Batches batches)
{
    if (batches == Batches::Heard) {
        connect(&query, &MetadataQuery::progress, this, [this, &query](const MetadataQueryChanges& changes) {
            events.append(u"progress "_qs + names(changes.added, u"+"_qs));
            countsAtProgress.append(query.resultCount());
            firstPassCountsAtProgress.append(query.firstPassCount());
        });
    }
    connect(&query, &MetadataQuery::finished, this, [this, &query] {
        events.append(u"finished"_qs);
        resultsAtFinish = resultNames(query);
        finished = true;
    });
    connect(&query, &MetadataQuery::updated, this, [this](const MetadataQueryChanges& changes) {
        QStringList parts{names(changes.added, u"+"_qs), names(changes.changed, u"~"_qs),
                          names(changes.removed, u"-"_qs)};
        // Groups without items are dropped, so that no double spaces appear: one added and one
        // removed item give "update +c -e".
        parts.removeAll(QString());
        events.append(u"update "_qs + parts.join(u' '));
        ++updates;
    });
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(pred, int(timeout.count()));
}

static void queueMarker(MetadataQuery* query, const std::shared_ptr<bool>& arrived, int hops)
{
    QMetaObject::invokeMethod(
        query,
        [query, arrived, hops] {
            // Each hop posts the next one behind whatever is queued by then; with 3 hops, two post
            // again and the third sets the flag.
            if (hops == 1)
                *arrived = true;
            else
                queueMarker(query, arrived, hops - 1);
        },
        Qt::QueuedConnection);
}

bool drain(MDIndex& index, MetadataQuery& query)
{
    index.flush();
    // Shared, not a local bool, because after a time-out a marker may still be queued and would
    // write to it once this function has returned.
    auto arrived = std::make_shared<bool>(false);
    queueMarker(&query, arrived, 3);
    return waitFor([arrived] { return *arrived; });
}

} // namespace MDQueriesTest

#include "moc_QueryFixture.cpp"
