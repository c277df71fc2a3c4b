// The live half of MetadataQuery: taking the index's change feed, gathering it, and turning it
// into update notifications.

#include "platform/mdindex/queries/MetadataQuery.h"

#include "platform/mdindex/index/MDIndex.h"
#include "platform/mdindex/queries/MetadataQueryPrivate.h"
#include "platform/mdindex/query/MDAttributeRegistry.h"
#include "platform/mdindex/query/MDQuery.h"

#include <QTimer>

void MetadataQuery::startObserving()
{
    std::weak_ptr<MetadataQueryPostBox> box = _postBox;
    // Runs on the index's update thread: copy what is needed and leave.
    _observerId = _index.addObserver([this, box](const MDIndexChanges& changes) {
        auto alive = box.lock();
        if (!alive)
            return;
        std::vector<MDItemRef> touched;
        touched.reserve(changes.added.size() + changes.changed.size() + changes.removed.size());
        for (const auto* list : {&changes.removed, &changes.changed, &changes.added})
            touched.insert(touched.end(), list->begin(), list->end());
        const quint64 generation = changes.generation;
        // removeObserver() waits for this call, so the object outlives it; still, only the box posts.
        alive->post([this, generation, touched = std::move(touched)] {
            if (!_stopped)
                takeIndexChanges(generation, touched);
        });
    });
}

void MetadataQuery::stopObserving()
{
    if (_observerId == 0)
        return;
    _index.removeObserver(_observerId);
    _observerId = 0;
}

void MetadataQuery::takeIndexChanges(quint64 generation, const std::vector<MDItemRef>& touched)
{
    // The results were read from this generation or a later one: nothing new here.
    if (generation <= _generation)
        return;
    for (const MDItemRef& item : touched) {
        if (_touchedSet.insert(item.get()))
            _touched.push_back(item);
    }
    scheduleDelivery();
}

void MetadataQuery::scheduleDelivery()
{
    if (!_live || _stopped || !_firstPassDone || !_updatesEnabled)
        return;
    if (_touched.empty() && !_needsRunAgain)
        return;
    if (qsizetype(_touched.size()) >= _batching.updateMaxItems) {
        _deliveryTimer->stop();
        // Out of the current call: a receiver of the last notification may still be on the stack.
        post([this] { deliverUpdates(); });
        return;
    }
    if (!_deliveryTimer->isActive())
        _deliveryTimer->start(_batching.updateMaxMs);
}

void MetadataQuery::deliverUpdates()
{
    if (!_live || _stopped || !_firstPassDone || !_updatesEnabled)
        return;
    if (_touched.empty() && !_needsRunAgain)
        return;
    MetadataQueryChanges changes;
    const double now = _clock();
    if (_needsRunAgain)
        runAgain(changes, now);
    else
        applyTouched(changes, now);
    _touched.clear();
    _touchedSet.clear();
    _needsRunAgain = false;
    if (!changes.isEmpty())
        emit updated(changes);
}

void MetadataQuery::applyTouched(MetadataQueryChanges& changes, double now)
{
    fillMembers();
    std::vector<MDItemRef> entering;
    for (const MDItemRef& item : _touched) {
        const bool wasIn = _members.contains(item.get());
        const bool isIn = item->isIndexed() && matches(*item, now);
        if (wasIn && isIn)
            changes.changed.push_back(item);
        else if (wasIn)
            changes.removed.push_back(item);
        else if (isIn)
            entering.push_back(item);
    }
    // Items that entered while the cap held were left out; the places freed now go to them.
    if (_capped && !changes.removed.empty()) {
        changes = MetadataQueryChanges();
        return runAgain(changes, now);
    }
    removeResults(changes.removed);
    for (const MDItemRef& item : entering) {
        if (_maxCount > 0 && resultCount() >= _maxCount) {
            _capped = true;
            break;
        }
        appendResult(item);
        changes.added.push_back(item);
    }
}

void MetadataQuery::runAgain(MetadataQueryChanges& changes, double now)
{
    fillMembers();
    std::vector<MDItemRef> fresh;
    if (!_scope.isNothing()) {
        MDQueryResult result = _index.evaluate(*_link->compiled, _scope.folders(), _maxCount, now);
        _generation = result.generation;
        fresh = std::move(result.items);
    }
    _capped = _maxCount > 0 && qsizetype(fresh.size()) >= _maxCount;
    MDItemSet freshSet;
    freshSet.reserve(fresh.size());
    for (const MDItemRef& item : fresh)
        freshSet.insert(item.get());
    for (const MDItemRef& item : _results) {
        if (!freshSet.contains(item.get()))
            changes.removed.push_back(item);
        else if (_touchedSet.contains(item.get()))
            changes.changed.push_back(item);
    }
    removeResults(changes.removed);
    for (const MDItemRef& item : fresh) {
        if (_members.contains(item.get()))
            continue;
        appendResult(item);
        changes.added.push_back(item);
    }
}

bool MetadataQuery::matches(const MDItem& item, double now) const
{
    if (!_scope.containsItemsOf(item.folder()))
        return false;
    const std::shared_ptr<const MDItemValues> values = item.values();
    // The index keeps no path among the values; a query naming it gets a copy that has it.
    static const QString pathName = QStringLiteral("kMDItemPath");
    if (!_link->compiled->text().contains(pathName))
        return _link->compiled->matches(*values, now);
    MDItemValues withPath = *values;
    withPath.set(MDAttributeRegistry::shared().idFor(pathName), MDValue::text(item.path()));
    return _link->compiled->matches(withPath, now);
}

void MetadataQuery::appendResult(MDItemRef item)
{
    // Only the live updates ask what the query holds: a query run once takes its first pass,
    // whose items are distinct, with no set beside the list.
    if (!_live) {
        _results.push_back(std::move(item));
        return;
    }
    fillMembers();
    if (_members.insert(item.get()))
        _results.push_back(std::move(item));
}

void MetadataQuery::fillMembers()
{
    if (_membersFilled)
        return;
    _members.reserve(_results.size());
    for (const MDItemRef& item : _results)
        _members.insert(item.get());
    _membersFilled = true;
}

void MetadataQuery::removeResults(const std::vector<MDItemRef>& gone)
{
    if (gone.empty())
        return;
    fillMembers();
    for (const MDItemRef& item : gone)
        _members.erase(item.get());
    std::erase_if(_results, [this](const MDItemRef& item) { return !_members.contains(item.get()); });
}
