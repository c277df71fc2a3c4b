/*
 * Carries a section from window state to query, to the queue, and back from reply to window state.
 * A state passes through combineSectionPrefixAndSearchSegment, and setSectionURLString stores and
 * sends the resulting query only if it changed. Replies come back through requestSucceeded, which
 * lets the view controller refuse them before anything is replaced. A reply's "searchURL" can
 * re-enter this path through the search controller, and the unchanged-query test is what ends that
 * round trip.
 */
#include "searchclient/VKSection.h"

#include "foundation/NSStringRusksAdditions.h"
#include "requests/ZBRequestQueue.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSectionViewController.h"

#include <QDebug>

VKSection::~VKSection() = default;

// Null before a search controller is set and after it is destroyed, so callers test the result and
// otherwise do nothing.
std::shared_ptr<ZBRequestQueue> VKSection::server() const
{
    return _searchController ? _searchController->server() : nullptr;
}

QString VKSection::combineSectionPrefixAndSearchSegment(const QString& state) const
{
    // Only a null state is refused; an empty, non-null one goes on and yields the prefix alone.
    if (state.isNull()) {
        qWarning("nil inSearchSegment passed into addPrefixToURL");
        return QString();
    }
    const QString prefix = _sectionViewController ? _sectionViewController->urlprefix() : QStringLiteral("q?cmd=xxxNamexxx&");
    QString query;
    if (prefix.isEmpty()) {
        qWarning("zero length non nil urlprefix found - is this what you want?");
        query = state;
    } else {
        // With the name "tags" and the state "a=1&", the default prefix gives "q?cmd=tags&a=1&".
        // The replacement covers the state as well as the prefix.
        query = stringByReplacingLITERALOccurrencesOfString(prefix + state, QStringLiteral("xxxNamexxx"), _sectionName);
    }
    // The hook runs before the type check, so a type it puts into the query counts.
    if (_sectionViewController)
        query = _sectionViewController->substituteIntoURL(query);
    return VKSearchController::ensureUTIinURL(query);
}

void VKSection::setSectionURLString(const QString& query)
{
    const QString named = stringByReplacingLITERALOccurrencesOfString(query, QStringLiteral("xxxNamexxx"), _sectionName);
    // Qt compares null and empty strings as equal, so nullness is compared separately.
    if (named == _sectionURLString && named.isNull() == _sectionURLString.isNull())
        return;
    // Must precede the load below, or it would withdraw the new request too.
    cancelAllPendingRequests();
    _sectionURLString = named;
    loadDataFromServer();
}

QVariantMap VKSection::sectionDictionary() const
{
    if (!_sectionDictionary)
        _sectionDictionary = _sectionReply.toVariant().toMap();
    return *_sectionDictionary;
}

std::optional<PropertyList::PlistView> VKSection::mainCategoryItems(const PropertyList::PlistView& reply)
{
    const QVariant mainID = reply.value("mainCategoryID").toVariant();
    // Without this test, a category lacking an "ID" would match a reply lacking "mainCategoryID",
    // as two invalid variants compare equal.
    if (!mainID.isValid())
        return std::nullopt;
    std::optional<PropertyList::PlistView> items;
    const PropertyList::PlistView categories = reply.value("categoriesList");
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const PropertyList::PlistView category = categories.at(i);
        if (category.value("ID").toVariant() == mainID)
            items = category.value("items");
    }
    return items;
}

QVariantList VKSection::itemArray() const
{
    if (!_itemArray) {
        const std::optional<PropertyList::PlistView> items = mainCategoryItems(_sectionReply);
        // A missing category is cached as an empty list, so the search is not repeated until the
        // next reply.
        _itemArray = items ? items->toVariant().toList() : QVariantList();
    }
    return *_itemArray;
}

QVariantMap VKSection::itemDictionaryAtIndex(int index) const
{
    const QVariantList items = itemArray();
    return index >= 0 && index < items.size() ? items.at(index).toMap() : QVariantMap();
}

bool VKSection::searchDone() const
{
    const QVariant done = replyValue("searchdone");
    return !done.isValid() || done.toBool();
}

void VKSection::setFilterString(const QString& filter)
{
    // The very text already held (shared data) is the same object; an equal text from elsewhere is a
    // new request, as a filter field re-sending its text expects.
    if (filter.isNull() == _filterString.isNull() && filter.constData() == _filterString.constData())
        return;
    _filterString = filter;
    loadDataFromServer();
}

QString VKSection::sectionURLStringWithFilter() const
{
    if (_filterString.isEmpty())
        return _sectionURLString;
    // Joined without a separator, so the query must already end in "&": "q?cmd=tags&" with the
    // filter "sun" becomes "q?cmd=tags&filter=sun&".
    return _sectionURLString + QStringLiteral("filter=") + stringByAddingPercentEscapesURLArgument(_filterString)
        + QLatin1Char('&');
}

void VKSection::loadDataFromServer()
{
    if (_sectionURLString.isEmpty())
        return;
    if (const auto queue = server())
        queue->submitRequest(sectionURLStringWithFilter(), shared_from_this(), kSectionRequestPriority, true, {}, false);
}

bool VKSection::requestInProgress() const
{
    const auto queue = server();
    return queue && queue->isActuallyLoadingSomethingNowFor(this);
}

void VKSection::stopLoadingData()
{
    // The URL is rebuilt from the present filter, so this names no request sent under an earlier
    // one.
    if (const auto queue = server())
        queue->stopLoading(sectionURLStringWithFilter(), this);
}

void VKSection::cancelAllPendingRequests()
{
    if (const auto queue = server())
        queue->stopLoading(QString(), this);
}

void VKSection::requestSucceeded(const ZBQueueRequestRef& request)
{
    // A reply for a window that has closed reaches nobody.
    if (!_searchController || !_sectionViewController)
        return;
    QString error;
    const PropertyList::PlistView reply = PropertyList::PlistView::open(request->data(), &error);
    if (reply.kind() != PropertyList::PlistView::Kind::Dictionary) {
        // Keeping the last good reply beats showing nothing; an unreadable reply is not a count.
        qWarning().noquote() << "unreadable reply to" << request->url() << ":" << error;
        return;
    }
    if (!_sectionViewController->proposedDataOK(reply, request->url()))
        return;
    // Decided before the controller is told, since its handling may change the query or filter.
    const bool answersCurrentQuery = request->url() == sectionURLStringWithFilter();

    _sectionReply = reply;
    // Both caches go before the notification, whose handlers may read the items.
    _sectionDictionary.reset();
    _itemArray.reset();
    // Replies with "searchdone" false, false, true leave the partial count at 1, 2, 0 and raise
    // the complete count once.
    if (searchDone()) {
        ++_completeDictionaryCount;
        _partialDictionaryCount = 0;
    } else {
        ++_partialDictionaryCount;
    }
    _sectionViewController->sectionDictionaryUpdatedNotification(this);
    // Tested again because the call above may have destroyed the controller.
    if (_sectionViewController)
        emit _sectionViewController->sectionDictionaryUpdated();

    // A reply to an outdated query (taken because the section had none) must not move the window
    // back to the state it answered.
    const QString searchURL = reply.value("searchURL").toVariant().toString();
    if (answersCurrentQuery && !searchURL.isEmpty() && _searchController)
        _searchController->setSearchStateURL(searchURL, false);
}
