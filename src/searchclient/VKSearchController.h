#pragma once

// One browser window's search: its state in URL form, the back and forward history of states, the
// window's sections, and the request queue and thumbnail cache through which every pane of the
// window talks to a query server (chosen once, when the controller is made).
//
// Setting a state re-targets every section, which asks the server only when its own query
// changed. The controller polls the server for change messages and relays each entry as a
// notification (NotificationCenter::defaultCenter()): change names with this controller as object,
// so each window hears only its own search; document changes with the file's path as object. When
// the server says a search moved on (its queue's serverNews), the controller polls at once rather
// than at the timer's next tick; the timer goes on as before, for servers that say nothing.
//
// Main thread: requests ask for their replies here, the poll timer fires here. A controller that
// is told its window closes (or is deleted) stops polling and withdraws its own and its sections'
// waiting requests: a closed window sends nothing more.

#include "searchclient/ZBHistory.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class VKImageCache;
class VKSection;
class ZBQueueClientRelay;
class ZBRequestQueue;

inline constexpr char ZBEntirelyNewURL[] = "ZBEntirelyNewURL";
inline constexpr char ZBNotificationRefreshAllSearches[] = "ZBNotificationRefreshAllSearches";

class VKSearchController : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultPollingInterval = 1.0;
    static constexpr double kMinPollingInterval = 0.25;
    static constexpr double kMaxPollingInterval = 10.0;
    static constexpr double kPollSlowDown = 1.5;

    struct Servers {
        std::shared_ptr<ZBRequestQueue> server;
        std::shared_ptr<VKImageCache> imageCache;
    };
    // Seconds since 2001-01-01 00:00 GMT, as the server's change messages are timed.
    using Clock = std::function<double()>;

    // Starts polling at once (every kDefaultPollingInterval) and listens for refresh requests.
    explicit VKSearchController(Servers servers, QObject* parent = nullptr, Clock clock = {});
    ~VKSearchController() override;

    const ZBHistory& history() const { return _history; }
    QString searchStateURL() const { return _searchStateURL; }
    QString currentSearchStateURL() const { return _searchStateURL; }
    const std::shared_ptr<VKImageCache>& imageCache() const { return _imageCache; }
    const std::shared_ptr<ZBRequestQueue>& server() const { return _server; }
    const std::vector<std::shared_ptr<VKSection>>& sectionsArray() const { return _sectionsArray; }

    // Makes state the window's state (an empty state is ignored). A state that differs from the
    // current one sets the message clock to a second before now and posts ZBEntirelyNewURL (while
    // the old state is still current); every section is re-targeted whether or not it changed.
    void setSearchStateURL(const QString& state, bool addToHistory);
    void addToHistory(const QString& state);
    void forwardAction();
    void backAction();
    void propogateNewSearchSegmentToAllSections(const QString& state);
    // Registers a section; a section belongs to one window only.
    void addSection(const std::shared_ptr<VKSection>& section);

    // --- Change messages ---
    void setUpServerMessageSystem() { setPollingInterval(kDefaultPollingInterval); }
    void lookForMessagesSoon() { setPollingInterval(kDefaultPollingInterval); }
    // Restarts the poll timer with the interval kept within [0.25, 10] s; asking for the interval
    // the timer has leaves it running undisturbed.
    void setPollingInterval(double seconds);
    double pollingInterval() const { return _pollingInterval; }
    bool isPolling() const { return _serverMessageTimer.isActive(); }
    double lastMessageTime() const { return _lastMessageTime; }
    // Asks for the messages since the clock; nothing while no state is set.
    void pollForMessages();
    // The server has news: polls now, or, while a poll is in flight (whose answer may have been
    // made before the news), as soon as its answer is in.
    void serverHasNews();
    // Relays a "messages" reply (see the header's opening).
    void messagesRecieved(const QVariantMap& reply);
    // Asks the server to run the window's search again.
    void refreshSearch();
    void refreshDone(const QVariantMap& reply);

    // The window closes: stops the poll and withdraws every waiting request of the window.
    void windowWillClose();

    // Appends "uti=tree_public.image&" (after a single "&") to a query or state that names no type.
    static QString ensureUTIinURL(const QString& url);

    // Why the window's server did not answer the last poll or refresh (the transport's words);
    // empty once it answers.
    QString serverFailure() const { return _serverFailure; }

signals:
    // The history or its cursor moved (back and forward may have changed).
    void historyChanged();
    // serverFailure() changed: the server stopped answering, answered again, or failed otherwise.
    void serverFailureChanged(const QString& failure);

private:
    void requestSucceeded(const QVariantMap& reply);
    void submit(const QString& url, bool discardable);
    void moveInHistory(int itemsThatWay, void (ZBHistory::*move)());
    void setServerFailure(const QString& failure);

    std::vector<std::shared_ptr<VKSection>> _sectionsArray;
    QString _searchStateURL;
    ZBHistory _history;
    double _lastMessageTime = 0;
    double _pollingInterval = 0;
    QTimer _serverMessageTimer;
    std::shared_ptr<VKImageCache> _imageCache;
    std::shared_ptr<ZBRequestQueue> _server;
    std::shared_ptr<ZBQueueClientRelay> _relay;
    Clock _clock;
    int _refreshObserver = 0;
    int _newsListener = 0;
    bool _pollWhenAnswered = false;
    bool _closed = false;
    QString _serverFailure;
};
