#pragma once

// The model of one pane of a browser window: it turns the window's search state into the pane's
// own query ("q?cmd=<sectionName>&<state>", with the pane's filter), sends it through the window's
// request queue, keeps the last reply it accepted and hands out that reply's items.
//
// A section is made by its controller (VKSectionViewController), which decides through its hooks
// how the query is formed and which replies are taken, and is told of each reply taken. The
// window's search controller holds its sections and re-targets them when the state changes; a
// state change that leaves a section's query alone costs that section nothing.
//
// A reply is kept as the server sent it and read only as far as it is asked (PlistView): the results
// pane takes a page of some thousands of objects for every reply and uses most of them only when
// their items come into view. The reply as maps is made the first time someone asks for it.
//
// Main thread. The request queue keeps a section alive while a request of it is under way, so the
// section refers to its controller and its search controller weakly: a reply that arrives after
// its window closed finds them gone and is dropped.

#include "platform/plist/PlistView.h"
#include "requests/ZBQueueRequest.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSectionViewController.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class ZBRequestQueue;

class VKSection : public ZBRequestQueueClient, public std::enable_shared_from_this<VKSection> {
public:
    static constexpr double kSectionRequestPriority = 20.0;

    static std::shared_ptr<VKSection> create() { return std::shared_ptr<VKSection>(new VKSection); }
    ~VKSection() override;

    QString sectionName() const { return _sectionName; }
    void setSectionName(const QString& name) { _sectionName = name; }
    VKSearchController* searchController() const { return _searchController; }
    // Set once, by the search controller the section is added to.
    void setSearchController(VKSearchController* controller) { _searchController = controller; }
    VKSectionViewController* sectionViewController() const { return _sectionViewController; }
    void setSectionViewController(VKSectionViewController* controller) { _sectionViewController = controller; }

    // The current query without the filter; null before the first state.
    QString sectionURLString() const { return _sectionURLString; }
    // A new query: "xxxNamexxx" in it stands for the section's name. An unchanged query does
    // nothing; a changed one withdraws the section from every request still waiting in the queue
    // (an outdated query costs nothing once replaced) and is sent.
    void setSectionURLString(const QString& query);
    // The query for a state, through the controller's hooks; empty for a null state.
    QString combineSectionPrefixAndSearchSegment(const QString& state) const;

    // The last reply taken, a dictionary; no object before the first.
    PropertyList::PlistView sectionReply() const { return _sectionReply; }
    // One value of that reply; invalid when it has none.
    QVariant replyValue(QAnyStringView key) const { return _sectionReply.value(key).toVariant(); }
    // The last reply taken, decoded whole; empty before the first.
    QVariantMap sectionDictionary() const;
    bool hasSectionDictionary() const { return !_sectionReply.isNull(); }
    // The items of the reply's category whose "ID" is the reply's "mainCategoryID" (the last such
    // category when several match); empty when none does.
    QVariantList itemArray() const;
    // The same items unread; nothing when no category matches.
    static std::optional<PropertyList::PlistView> mainCategoryItems(const PropertyList::PlistView& reply);
    int numberOfItemsInItemsArray() const { return int(itemArray().size()); }
    // The item at index; empty when the index is past the last item.
    QVariantMap itemDictionaryAtIndex(int index) const;

    // Replies taken while the server's search had finished, and in a row while it had not.
    int completeDictionaryCount() const { return _completeDictionaryCount; }
    int partialDictionaryCount() const { return _partialDictionaryCount; }
    // The reply's "searchdone"; true when it has none, and before the first reply.
    bool searchDone() const;

    QString filterString() const { return _filterString; }
    // Sends the query again with the filter, unless this is the very text already held (a filter
    // field re-sending its text asks again; an equal text from elsewhere does too).
    void setFilterString(const QString& filter);
    // The query, followed by "filter=<escaped filter>&" when there is a filter.
    QString sectionURLStringWithFilter() const;

    // Sends the current query (with the filter) at kSectionRequestPriority; nothing while it is empty.
    void loadDataFromServer();
    void refreshDataFromServer() { loadDataFromServer(); }
    bool requestInProgress() const;
    // Withdraws the section from the waiting request of its query, or from every waiting request.
    void stopLoadingData();
    void cancelAllPendingRequests();

    // The queue's reply, on the main thread. Unreadable bytes are logged and change nothing; a
    // reply the controller refuses changes nothing; a taken reply replaces the last one, is counted
    // and told to the controller, and its "searchURL" becomes the window's state (without a history
    // entry) only when it answers the section's current query.
    void requestSucceeded(const ZBQueueRequestRef& request) override;

private:
    VKSection() = default;
    std::shared_ptr<ZBRequestQueue> server() const;

    QPointer<VKSearchController> _searchController;
    QString _sectionName;
    QPointer<VKSectionViewController> _sectionViewController;
    QString _sectionURLString;
    PropertyList::PlistView _sectionReply;
    mutable std::optional<QVariantMap> _sectionDictionary;   // made on first use, dropped with each reply
    mutable std::optional<QVariantList> _itemArray;          // likewise
    int _completeDictionaryCount = 0;
    int _partialDictionaryCount = 0;
    QString _filterString;
};
