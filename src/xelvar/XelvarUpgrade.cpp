#include "xelvar/XelvarUpgrade.h"

#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/WorkerThread.h"
#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const QString kDefaultUpgradeQuery = QStringLiteral("((kXVUserTags == *) && (kMDItemXVUserTags != *))");
const QString kDefaultKeyToSet = QStringLiteral("UserTags");
// Only the first updates of a process upgrade their added items; later files wait for a
// progress walk.
constexpr int kLastUpgradingUpdate = 100;   // counted from 0: the first 101 updates
constexpr std::chrono::seconds kTerminationCheckInterval{1};

std::atomic<int> sUpgradeUpdateCount{0};

bool isArray(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

} // namespace

XelvarUpgradeOperation::XelvarUpgradeOperation(MDIndex* index, QObject* parent)
    : QObject(parent)
    , _index(index)
{
}

XelvarUpgradeOperation::~XelvarUpgradeOperation() = default;

bool XelvarUpgradeOperation::main()
{
    const QString queryString = _mdQueryString.isEmpty() ? kDefaultUpgradeQuery : _mdQueryString;
    _mdQuery = MetadataQuery::create(queryString, {}, _index);
    if (!_mdQuery)
        return false;
    connect(_mdQuery.get(), &MetadataQuery::progress, this, &XelvarUpgradeOperation::progressUpradeQuery);
    connect(_mdQuery.get(), &MetadataQuery::finished, this, &XelvarUpgradeOperation::finishedUpradeQuery);
    connect(_mdQuery.get(), &MetadataQuery::updated, this, &XelvarUpgradeOperation::updatedUpradeQuery);
    if (!_mdQuery->execute(MetadataQuery::Mode::Asynchronous, MetadataQuery::Updates::Live)) {
        _mdQuery.reset();
        qWarning("MDQuery to upgrade xelvar tags for snow leopard failed to start.");
        return false;
    }
    _terminationCheck = new QTimer(this);
    connect(_terminationCheck, &QTimer::timeout, this, &XelvarUpgradeOperation::endAtTermination);
    _terminationCheck->start(kTerminationCheckInterval);
    return true;
}

void XelvarUpgradeOperation::endAtTermination()
{
    if (!XelvarBackup::isTerminating())
        return;
    _terminationCheck->stop();
    if (_mdQuery)
        _mdQuery->stop();
    _mdQuery.reset();
}

void XelvarUpgradeOperation::progressUpradeQuery(const MetadataQueryChanges& changes)
{
    // Every progress walks all results again; files already upgraded cost two reads.
    for (qsizetype i = 0; _mdQuery && i < _mdQuery->resultCount(); ++i) {
        if (XelvarBackup::isTerminating())
            return;
        upgradeTagsOnItem(_mdQuery->resultAtIndex(i));
    }
    for (const MDItemRef& item : changes.changed)
        upgradeTagsOnItem(item);
}

void XelvarUpgradeOperation::updatedUpradeQuery(const MetadataQueryChanges& changes)
{
    if (sUpgradeUpdateCount.fetch_add(1) > kLastUpgradingUpdate)
        return;
    for (const MDItemRef& item : changes.added)
        upgradeTagsOnItem(item);
}

void XelvarUpgradeOperation::upgradeTagsOnItem(const MDItemRef& item)
{
    if (!item)
        return;
    const QString path = item->valueForAttribute(u"kMDItemPath"_qs).toString();
    if (path.isEmpty())
        return;
    const QString suffix = _keyToSet.isEmpty() ? kDefaultKeyToSet : _keyToSet;
    XelvarResult error;
    const QVariant old = Xelvar::getXAttr(Xelvar::spotlightKey(u"kXV"_qs + suffix), path, &error);
    // The index may still list a file whose old value has gone since (a stale hit): there is
    // nothing to carry over, and writing an empty value and a fresh stamp would pass for tags.
    if (error || !isArray(old))
        return;
    const QString newKey = u"kMDItemXV"_qs + suffix;
    XelvarResult copyError;
    const QVariant copy = Xelvar::getXAttr(Xelvar::spotlightKey(newKey), path, &copyError);
    if (copy.isValid() || copyError)
        return;
    Xelvar::setXAttrMetaData(old, newKey, path);
    std::this_thread::sleep_for(_itemPause);
}

void XelvarBackup::upgradeXelvarTokMDItemXV()
{
    static std::once_flag made;
    // The upgrade's queue: one thread for the life of the process, its object never destroyed (held
    // here, so a leak checker sees it is still reachable).
    static WorkerThread* queue = nullptr;
    // Made, used and deleted on the queue's thread only.
    static XelvarUpgradeOperation* operation = nullptr;
    std::call_once(made, [] {
        queue = new WorkerThread(u"Xelvar upgrade"_qs);
        queue->start();
        queue->post([] {
            operation = new XelvarUpgradeOperation(nullptr, queue->context());
            operation->main();
        });
        // The query may be in its first pass when the program ends: it and its thread go before
        // the index and the statics the pass reads do, rather than run on into the process's end.
        qAddPostRoutine([] {
            queue->post([] {
                delete operation;
                operation = nullptr;
            });
            queue->stop();
        });
    });
}

#include "moc_XelvarUpgrade.cpp"
