// Making, starting and reading a query; the live half is in MetadataQueryLive.cpp.

#include "platform/mdindex/queries/MetadataQuery.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQueryPrivate.h"
#include "platform/mdindex/query/MDQuery.h"
#include "platform/threads/ProcessState.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>

namespace {

double systemNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

std::shared_ptr<MetadataQueryLink> compileLink(const QString& ownText, const QString& combinedText)
{
    const MDQuery::CompileResult compiled = MDQuery::compile(combinedText);
    if (!compiled.ok()) {
        qWarning("MetadataQuery: cannot parse \"%s\": %s at %lld", qUtf8Printable(ownText),
                 qUtf8Printable(compiled.error.message), static_cast<long long>(compiled.error.position));
        return nullptr;
    }
    auto link = std::make_shared<MetadataQueryLink>();
    link->ownText = ownText;
    link->combinedText = combinedText;
    link->compiled = compiled.query;
    return link;
}

// A key that tells values of different types apart and dates to the millisecond.
QString valueKey(const QVariant& value)
{
    const QString text = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODateWithMs)
                                                                : value.toString();
    return QString::number(value.typeId()) + u':' + text;
}

} // namespace

std::unique_ptr<MetadataQuery> MetadataQuery::create(const QString& queryText, const QStringList& valueListAttributes,
                                                     MDIndex* index)
{
    std::shared_ptr<MetadataQueryLink> link = compileLink(queryText, queryText);
    if (!link)
        return nullptr;
    MDIndex& target = index ? *index : MDIndex::shared();
    link->index = &target;
    return std::unique_ptr<MetadataQuery>(new MetadataQuery(std::move(link), valueListAttributes, target));
}

std::unique_ptr<MetadataQuery> MetadataQuery::createSubset(const MetadataQuery& parent, const QString& queryText,
                                                           const QStringList& valueListAttributes)
{
    // The text must parse on its own: one that closes a parenthesis it never opened would parse
    // inside the combination and escape the parent's query.
    if (!compileLink(queryText, queryText))
        return nullptr;
    // Its own text first: it is the narrower one, so the evaluator rules most items out on it
    // alone, without weighing the parent's terms, which nearly every item of the index holds.
    const QString combined = u'(' + queryText + u") && ("_qs + parent._link->combinedText + u')';
    std::shared_ptr<MetadataQueryLink> link = compileLink(queryText, combined);
    if (!link)
        return nullptr;
    link->index = parent._link->index;
    link->parent = parent._link;
    return std::unique_ptr<MetadataQuery>(new MetadataQuery(std::move(link), valueListAttributes, parent._index));
}

MetadataQuery::MetadataQuery(std::shared_ptr<MetadataQueryLink> link, const QStringList& valueListAttributes,
                             MDIndex& index)
    : _link(std::move(link))
    , _postBox(std::make_shared<MetadataQueryPostBox>(this))
    , _valueListAttributes(valueListAttributes)
    , _index(index)
    , _clock(systemNow)
{
    _link->thread = thread();
    _deliveryTimer = new QTimer(this);
    _deliveryTimer->setSingleShot(true);
    connect(_deliveryTimer, &QTimer::timeout, this, &MetadataQuery::deliverUpdates);
    _timeRefreshTimer = new QTimer(this);
    connect(_timeRefreshTimer, &QTimer::timeout, this, [this] {
        _needsRunAgain = true;
        scheduleDelivery();
    });
}

MetadataQuery::~MetadataQuery()
{
    _postBox->close();
    stop();
}

QString MetadataQuery::queryText() const
{
    return _link->ownText;
}

void MetadataQuery::setSearchScope(const QStringList& scope)
{
    _scopeEntries = scope;
    const MetadataQueryScope own = MetadataQueryScope::fromEntries(scope);
    std::lock_guard guard(_link->lock);
    _link->scope = own;
}

void MetadataQuery::setMaxCount(qsizetype maxCount)
{
    _maxCount = std::max<qsizetype>(0, maxCount);
}

void MetadataQuery::setBatchingParameters(const MetadataQueryBatching& batching)
{
    _batching = batching;
    _batching.firstMaxItems = std::max<qsizetype>(1, batching.firstMaxItems);
    _batching.progressMaxItems = std::max<qsizetype>(1, batching.progressMaxItems);
    _batching.updateMaxItems = std::max<qsizetype>(1, batching.updateMaxItems);
    _batching.updateMaxMs = std::max(0, batching.updateMaxMs);
}

void MetadataQuery::setClock(Clock clock)
{
    _clock = clock ? std::move(clock) : Clock(systemNow);
}

void MetadataQuery::setTimeRefreshInterval(std::chrono::milliseconds interval)
{
    _timeRefreshInterval = std::max(interval, std::chrono::milliseconds(1));
}

bool MetadataQuery::post(std::function<void()> fn)
{
    return _postBox->post([this, fn = std::move(fn)] {
        if (!_stopped)
            fn();
    });
}

bool MetadataQuery::execute(Mode mode, Updates updates)
{
    if (_executed || _stopped) {
        qWarning("MetadataQuery: \"%s\" was executed before", qUtf8Printable(_link->ownText));
        return false;
    }
    _asynchronous = mode == Mode::Asynchronous;
    _live = updates == Updates::Live;
    if ((_asynchronous || _live) && QThread::currentThread() != thread()) {
        qWarning("MetadataQuery: \"%s\" must be executed on the thread it lives in", qUtf8Printable(_link->ownText));
        return false;
    }
    _executed = true;
    if (_asynchronous) {
        waitForParent();
        return true;
    }
    if (!waitSynchronously()) {
        stop();
        return false;
    }
    runFirstPass();
    return true;
}

bool MetadataQuery::waitSynchronously()
{
    constexpr auto step = std::chrono::milliseconds(100);
    if (const auto& parent = _link->parent) {
        // A parent on this very thread could only settle once this call returned.
        const bool parentHere = QThread::currentThread() == parent->thread;
        std::unique_lock guard(parent->lock);
        while (!parentHere && !parent->isSettled()) {
            if (gIsTerminating.load())
                return false;
            parent->settled.wait_for(guard, step);
        }
    }
    while (!_index.waitUntilReady(step)) {
        if (gIsTerminating.load())
            return false;
    }
    return true;
}

void MetadataQuery::waitForParent()
{
    if (!_link->parent)
        return waitForIndex();
    std::weak_ptr<MetadataQueryPostBox> box = _postBox;
    // Runs on the parent's thread, where this object may be going away: only the box may be used.
    _link->parent->whenSettled([this, box] {
        if (auto alive = box.lock())
            alive->post([this] {
                if (!_stopped)
                    waitForIndex();
            });
    });
}

void MetadataQuery::waitForIndex()
{
    std::weak_ptr<MetadataQueryPostBox> box = _postBox;
    auto firstPass = [this, box] {
        if (auto alive = box.lock())
            alive->post([this] {
                if (!_stopped)
                    runFirstPass();
            });
    };
    // A live query hears what the reconcile after a load finds changed, so the stored items
    // serve its first pass; one run once waits for the reconciled index.
    if (_live)
        _index.whenAnswering(std::move(firstPass));
    else
        _index.whenReady(std::move(firstPass));
}

void MetadataQuery::runFirstPass()
{
    _scope = _link->effectiveScope();
    // Observing first: a change published while the table is read carries a newer generation
    // than the result, so none falls between the two.
    if (_live)
        startObserving();
    if (!_scope.isNothing()) {
        MDQueryResult result = _index.evaluate(*_link->compiled, _scope.folders(), _maxCount, _clock());
        _generation = result.generation;
        _firstPass = std::move(result.items);
    }
    _capped = _maxCount > 0 && qsizetype(_firstPass.size()) >= _maxCount;
    if (!_asynchronous) {
        reserveForFirstPass();
        for (MDItemRef& item : _firstPass)
            appendResult(std::move(item));
        _firstPass.clear();
        _firstPassDone = true;
        _link->settle(true);
        if (_live && _link->compiled->dependsOnTime())
            _timeRefreshTimer->start(_timeRefreshInterval);
        scheduleDelivery();
        return;
    }
    handOutNextBatch();
}

void MetadataQuery::reserveForFirstPass()
{
    // Every item of the pass becomes a result: room for all of them at once, so neither the list
    // nor the set holds a grown copy beside the old one while a large query fills.
    _results.reserve(_firstPass.size());
    if (_live)
        _members.reserve(_firstPass.size());
}

void MetadataQuery::handOutNextBatch()
{
    if (_handedOut >= _firstPass.size())
        return finishFirstPass();
    // A query whose batches nobody hears (the master of all images waits for the finish) takes its
    // first pass whole, in this turn: its batches would only be turns of the loop spent moving
    // items one at a time, and a set of members filled item by item (some 15 ms over 100,000
    // images, most of it memory touched for the first time) that only its live updates ask, later.
    static const QMetaMethod progressSignal = QMetaMethod::fromSignal(&MetadataQuery::progress);
    static const QMetaMethod batchSignal = QMetaMethod::fromSignal(&MetadataQuery::batchHandedOut);
    const bool heard = isSignalConnected(progressSignal);
    if (!heard && !isSignalConnected(batchSignal) && _handedOut == 0) {
        // The evaluation's items are distinct: no set is needed to keep them so.
        _results = std::move(_firstPass);
        _firstPass = {};
        _membersFilled = !_live || _results.empty();
        return finishFirstPass();
    }
    if (_handedOut == 0)
        reserveForFirstPass();
    const qsizetype batch = _handedOut == 0 ? _batching.firstMaxItems : _batching.progressMaxItems;
    const size_t end = std::min(_firstPass.size(), _handedOut + size_t(batch));
    // A listener that left during the pass is sent no copy of the batches: a count taken and let
    // go again on every item.
    MetadataQueryChanges changes;
    if (heard)
        changes.added.assign(_firstPass.begin() + qsizetype(_handedOut), _firstPass.begin() + qsizetype(end));
    // Moved, not copied, into the results: each copy is a count on an item of its own, in memory
    // of its own, and the pass's copy would only be let go again at its end.
    for (size_t i = _handedOut; i < end; ++i)
        appendResult(std::move(_firstPass[i]));
    _handedOut = end;
    if (heard)
        emit progress(changes);
    if (!_stopped)   // a reader of progress may have stopped the query
        emit batchHandedOut();
    post([this] { handOutNextBatch(); });
}

void MetadataQuery::finishFirstPass()
{
    _firstPass.clear();
    _firstPass.shrink_to_fit();
    _firstPassDone = true;
    _link->settle(true);
    emit finished();
    if (_stopped || !_live)
        return;
    if (_link->compiled->dependsOnTime())
        _timeRefreshTimer->start(_timeRefreshInterval);
    scheduleDelivery();
}

void MetadataQuery::stop()
{
    if (_stopped)
        return;
    _stopped = true;
    stopObserving();
    _deliveryTimer->stop();
    _timeRefreshTimer->stop();
    _link->settle(false);
}

void MetadataQuery::disableUpdates()
{
    _updatesEnabled = false;
    _deliveryTimer->stop();
}

void MetadataQuery::enableUpdates()
{
    if (_updatesEnabled)
        return;
    _updatesEnabled = true;
    scheduleDelivery();
}

MDItemRef MetadataQuery::resultAtIndex(qsizetype index) const
{
    if (index < 0 || index >= resultCount())
        return nullptr;
    return _results[size_t(index)];
}

QVariant MetadataQuery::valueOfAttribute(const QString& attribute, qsizetype index) const
{
    const MDItemRef item = resultAtIndex(index);
    return item ? item->valueForAttribute(attribute) : QVariant();
}

QList<MetadataQueryValueCount> MetadataQuery::valueList(const QString& attribute) const
{
    QList<MetadataQueryValueCount> counts;
    if (!_valueListAttributes.contains(attribute))
        return counts;
    QHash<QString, qsizetype> positions;
    auto count = [&](const QVariant& value) {
        const QString key = valueKey(value);
        const auto found = positions.constFind(key);
        if (found != positions.constEnd())
            return void(++counts[*found].count);
        positions.insert(key, counts.size());
        counts.append({value, 1});
    };
    for (const MDItemRef& item : _results) {
        const QVariant value = item->valueForAttribute(attribute);
        if (!value.isValid())
            continue;
        if (value.typeId() != QMetaType::QStringList) {
            count(value);
            continue;
        }
        // An item counts once per value, however often its list repeats it.
        QStringList elements = value.toStringList();
        elements.removeDuplicates();
        for (const QString& element : elements)
            count(element);
    }
    return counts;
}

#include "moc_MetadataQuery.cpp"
