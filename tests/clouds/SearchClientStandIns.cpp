// Stand-ins for the search client's sources while they are not yet in the tree: only what the
// cloud tests reach, behaving as the headers say. Each part is compiled only while its source is
// missing (see tests/CMakeLists.txt), so the tests run against the real classes once they exist.

#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"

#include "platform/plist/PropertyList.h"
#include "requests/ZBQueueRequest.h"

#ifdef VOSK_STAND_IN_VKSEARCHCONTROLLER
VKSearchController::VKSearchController(Servers servers, QObject* parent, Clock clock)
    : QObject(parent), _imageCache(servers.imageCache), _server(servers.server), _clock(std::move(clock))
{
}

VKSearchController::~VKSearchController() = default;

// The second argument is ignored. An empty state keeps the last URL, so clicking an item that has
// no "url" value leaves the search where it was.
void VKSearchController::setSearchStateURL(const QString& state, bool)
{
    if (!state.isEmpty())
        _searchStateURL = state;
}

QString VKSearchController::ensureUTIinURL(const QString& url)
{
    return url;
}
#endif

#ifdef VOSK_STAND_IN_VKSECTION
VKSection::~VKSection() = default;

QVariantList VKSection::itemArray() const
{
    // The list is built on the first call and kept until requestSucceeded resets it. Without a
    // mainCategoryID, or with no category of that ID, it is empty, and that empty list is kept
    // too. The loop does not stop at a match, so of two categories with the same ID the later one
    // counts.
    if (!_itemArray) {
        QVariantList items;
        const QVariant mainID = _sectionDictionary.value(QStringLiteral("mainCategoryID"));
        for (const QVariant& category : _sectionDictionary.value(QStringLiteral("categoriesList")).toList()) {
            const QVariantMap map = category.toMap();
            if (mainID.isValid() && map.value(QStringLiteral("ID")) == mainID)
                items = map.value(QStringLiteral("items")).toList();
        }
        _itemArray = std::move(items);
    }
    return *_itemArray;
}

bool VKSection::searchDone() const
{
    // A dictionary without this key counts as finished; only a value that converts to false means
    // the search is still running.
    const QVariant done = _sectionDictionary.value(QStringLiteral("searchdone"));
    return !done.isValid() || done.toBool();
}

void VKSection::setFilterString(const QString& filter)
{
    _filterString = filter;
}

QString VKSection::sectionURLStringWithFilter() const
{
    return _filterString.isEmpty() ? _sectionURLString : _sectionURLString + QStringLiteral("filter=") + _filterString + QLatin1Char('&');
}

void VKSection::cancelAllPendingRequests() {}

void VKSection::requestSucceeded(const ZBQueueRequestRef& request)
{
    if (!_searchController || !_sectionViewController)
        return;
    const PropertyList::DecodeResult decoded = PropertyList::decode(request->data());
    // The view is asked while the old dictionary is still in place, because its answer depends on
    // whether there is one.
    if (!decoded.ok() || !_sectionViewController->proposedDataOK(decoded.value.toMap(), request->url()))
        return;
    _sectionDictionary = decoded.value.toMap();
    _hasSectionDictionary = true;
    // The cached items belong to the old dictionary, so they must go before the view is told, or
    // it would read stale ones.
    _itemArray.reset();
    _sectionViewController->sectionDictionaryUpdatedNotification(this);
}
#endif

#ifdef VOSK_STAND_IN_VKSECTIONVIEWCONTROLLER
VKSectionViewController::VKSectionViewController(QWidget* parent) : QWidget(parent), _section(VKSection::create())
{
    _section->setSectionViewController(this);
}

VKSectionViewController::~VKSectionViewController()
{
    _section->cancelAllPendingRequests();
    _section->setSectionViewController(nullptr);
}

void VKSectionViewController::itemClicked(const QVariantMap& item)
{
    if (item.isEmpty())
        return;
    _section->setFilterString(QString());
    if (VKSearchController* controller = _section->searchController())
        controller->setSearchStateURL(item.value(QStringLiteral("url")).toString(), true);
}

void VKSectionViewController::sectionDictionaryUpdatedNotification(VKSection*)
{
    updateSummaryButton();
    sizeToFit();
    update();
}

bool VKSectionViewController::proposedDataOK(const QVariantMap&, const QString& requestURL)
{
    // With nothing to show yet, a reply for any URL is welcome. After that only the reply for the
    // present filter counts: once the filter goes from "b" to "be", a late reply whose URL ends in
    // "filter=b&" is refused.
    if (!_section->hasSectionDictionary() || _section->sectionDictionary().isEmpty())
        return true;
    return requestURL == _section->sectionURLStringWithFilter();
}
#endif
