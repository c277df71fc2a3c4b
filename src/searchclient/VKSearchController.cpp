/*
 * Keeps the sections of a search window, its history and its polling of the server in step with
 * one state URL. A new state, whether set directly or reached by going back or forward, goes
 * through setSearchStateURL to the sections. Alongside, a timer and the server's news start polls;
 * their replies arrive through the relay in requestSucceeded, and the changes they report are
 * posted as notifications and set the polling pace. Observers may close or delete the controller,
 * so code that posts must check that it is alive and open before going on. After windowWillClose
 * nothing more is submitted.
 */
#include "searchclient/VKSearchController.h"

#include "changelog/ZBMessageLog.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/plist/PropertyList.h"
#include "requests/ZBRequestQueue.h"
#include "searchclient/VKSection.h"
#include "searchclient/ZBQueueClientRelay.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Polls and refreshes are the least urgent requests of a window.
constexpr double kMessagesPriority = 0.0;

} // namespace

// Without a server the controller still keeps state and history, but submits nothing and hears no
// news.
VKSearchController::VKSearchController(Servers servers, QObject* parent, Clock clock)
    : QObject(parent)
    , _imageCache(std::move(servers.imageCache))
    , _server(std::move(servers.server))
    , _clock(clock ? std::move(clock) : Clock(&ZBMessageLog::currentTime))
{
    _sectionsArray.reserve(4);
    // The poll asks every few seconds at most, so its answer tells the window whether its server
    // answers at all.
    _relay = std::make_shared<ZBQueueClientRelay>(
        this,
        [this](const ZBQueueRequestRef& request) {
            // Any reply proves that the server answers, even one that fails to decode, so the
            // failure is cleared first.
            setServerFailure(QString());
            const PropertyList::DecodeResult decoded = PropertyList::decode(request->data());
            if (!decoded.ok()) {
                qWarning().noquote() << decoded.error;
                return;
            }
            requestSucceeded(decoded.value.toMap());
        },
        [this](const ZBQueueRequestRef& request) { setServerFailure(request->error()); });
    connect(&_serverMessageTimer, &QTimer::timeout, this, &VKSearchController::pollForMessages);
    setUpServerMessageSystem();
    if (_server)
        _newsListener = _server->serverNews().addListener(this, [this] { serverHasNews(); });
    _refreshObserver = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(ZBNotificationRefreshAllSearches), {}, [this](const Notification&) { refreshSearch(); }, this);
}

VKSearchController::~VKSearchController()
{
    windowWillClose();
}

void VKSearchController::windowWillClose()
{
    if (_closed)
        return;
    // Set before the teardown, so a callback reached from it can neither submit a request nor
    // restart the timer.
    _closed = true;
    _serverMessageTimer.stop();
    NotificationCenter::defaultCenter().removeObserver(_refreshObserver);
    _refreshObserver = 0;
    if (_server)
        _server->serverNews().removeListener(_newsListener);
    for (const auto& section : _sectionsArray)
        section->cancelAllPendingRequests();
    if (_server)
        _server->stopLoading(QString(), _relay.get());
}

// Gives a state without a type the image tree: "wt=beach" becomes
// "wt=beach&uti=tree_public.image&". Applying it twice changes nothing. The callers here return
// early on an empty state.
QString VKSearchController::ensureUTIinURL(const QString& url)
{
    // A state that begins with its type pair names a type as surely as one with "&uti=" inside.
    if (url.contains(QLatin1String("&uti=")) || url.startsWith(QLatin1String("uti=")))
        return url;
    QString result = url;
    if (!result.endsWith(QLatin1Char('&')))
        result += QLatin1Char('&');
    return result + QStringLiteral("uti=tree_public.image&");
}

void VKSearchController::setSearchStateURL(const QString& state, bool addToHistoryToo)
{
    if (state.isEmpty() || _closed)
        return;
    const QString ensured = ensureUTIinURL(state);
    // Compared in completed form, so a state passed without its type equals the stored one.
    if (ensured != _searchStateURL) {
        // Starts a second early, so changes made just before the switch are still asked for.
        _lastMessageTime = _clock() - 1.0;
        const QPointer<VKSearchController> alive(this);
        // Observers run while _searchStateURL still holds the old state.
        NotificationCenter::defaultCenter().postNotification(QLatin1String(ZBEntirelyNewURL), QVariant::fromValue<QObject*>(this));
        if (!alive || _closed)
            return;
    }
    _searchStateURL = ensured;
    propogateNewSearchSegmentToAllSections(_searchStateURL);
    if (addToHistoryToo)
        addToHistory(_searchStateURL);
}

void VKSearchController::addToHistory(const QString& state)
{
    _history.addItem(state);
    emit historyChanged();
}

void VKSearchController::forwardAction()
{
    moveInHistory(_history.forwardListCount(), &ZBHistory::goForward);
}

void VKSearchController::backAction()
{
    moveInHistory(_history.backListCount(), &ZBHistory::goBack);
}

void VKSearchController::moveInHistory(int itemsThatWay, void (ZBHistory::*move)())
{
    if (itemsThatWay <= 0)
        return;
    (_history.*move)();
    // Not added to the history: the entry is already in it and has just become current.
    setSearchStateURL(_history.currentItem(), false);
    emit historyChanged();
}

void VKSearchController::propogateNewSearchSegmentToAllSections(const QString& state)
{
    // Copied: a section's reply handler may add or drop sections only on a later turn, but a state
    // change made from inside the loop must not see a moved vector.
    const auto sections = _sectionsArray;
    for (const auto& section : sections)
        section->setSectionURLString(section->combineSectionPrefixAndSearchSegment(state));
}

void VKSearchController::addSection(const std::shared_ptr<VKSection>& section)
{
    // The assertion stops debug builds only; otherwise the check below leaves the section with its
    // first controller. A new section is not sent the current state here.
    Q_ASSERT_X(!section->searchController(), "addSection", "addSection: searchController already assigned.");
    if (section->searchController())
        return;
    section->setSearchController(this);
    _sectionsArray.push_back(section);
}

void VKSearchController::setServerFailure(const QString& failure)
{
    if (failure == _serverFailure)
        return;
    _serverFailure = failure;
    emit serverFailureChanged(failure);
}

void VKSearchController::setPollingInterval(double seconds)
{
    if (_closed)
        return;
    const double clamped = std::clamp(seconds, kMinPollingInterval, kMaxPollingInterval);
    // Starting an active timer begins its wait anew, so repeated calls with the same interval
    // would keep putting off the poll.
    if (_serverMessageTimer.isActive() && clamped == _pollingInterval)
        return;
    _pollingInterval = clamped;
    _serverMessageTimer.start(int(clamped * 1000.0 + 0.5));
}

void VKSearchController::submit(const QString& url, bool discardable)
{
    if (_server && !_closed)
        _server->submitRequest(url, _relay, kMessagesPriority, true, {}, discardable);
}

// Sent as discardable, because a lost poll loses nothing: sending does not advance
// _lastMessageTime, so the next one asks from the same time again.
void VKSearchController::pollForMessages()
{
    if (_searchStateURL.isEmpty())
        return;
    // Six places: the server's change times are whole microseconds, so the clock reads back exactly.
    submit(QStringLiteral("q?cmd=messages&since=") + QString::number(_lastMessageTime, 'f', 6) + QLatin1Char('&')
               + ensureUTIinURL(_searchStateURL),
           true);
}

// Registered only when there is a server, so _server is not null here. News during a running
// request sets a flag, and however often it comes, one poll follows the answer.
void VKSearchController::serverHasNews()
{
    if (_closed)
        return;
    if (_server->isActuallyLoadingSomethingNowFor(_relay.get())) {
        _pollWhenAnswered = true;
        return;
    }
    pollForMessages();
}

void VKSearchController::refreshSearch()
{
    if (_searchStateURL.isEmpty())
        return;
    submit(QStringLiteral("q?cmd=refreshSearch&") + ensureUTIinURL(_searchStateURL), false);
}

void VKSearchController::refreshDone(const QVariantMap&)
{
    lookForMessagesSoon();
}

void VKSearchController::requestSucceeded(const QVariantMap& reply)
{
    if (reply.contains(QStringLiteral("messages"))) {
        // An observer of a relayed message may delete the window's controller.
        const QPointer<VKSearchController> alive(this);
        messagesRecieved(reply);
        if (!alive)
            return;
    }
    if (reply.contains(QStringLiteral("refreshSearch")))
        refreshDone(reply);
    // Runs after the messages are handled, so the poll starts from the new _lastMessageTime. The
    // flag is cleared first so that later news can set it again.
    if (std::exchange(_pollWhenAnswered, false) && !_closed)
        pollForMessages();
}

void VKSearchController::messagesRecieved(const QVariantMap& reply)
{
    const QVariant till = reply.value(QStringLiteral("messagesTill"));
    // The server's own time becomes the next starting point, so the two clocks need not agree. It
    // is stored before any notification, because an observer may switch the state, and that sets a
    // time of its own which has to stand.
    if (till.isValid())
        _lastMessageTime = till.toDouble();
    const QVariantList messages = reply.value(QStringLiteral("messages")).toList();
    if (messages.isEmpty()) {
        // Each empty reply multiplies the interval by kPollSlowDown, within the limits of
        // setPollingInterval; a reply with messages brings back the default.
        setPollingInterval(_pollingInterval * kPollSlowDown);
        return;
    }
    setPollingInterval(kDefaultPollingInterval);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    const QVariant self = QVariant::fromValue<QObject*>(this);
    const QPointer<VKSearchController> alive(this);
    for (const QVariant& entry : messages) {
        const QVariantMap message = entry.toMap();
        const QString change = message.value(QLatin1String(kEngineMessageNotification)).toString();
        // The server's text is itself the name of the notification, and the controller goes along
        // as its sender or subject.
        if (!change.isEmpty())
            center.postNotification(change, self);
        const QString fileChanged = message.value(QLatin1String(kEngineMessageDocFileChanged)).toString();
        if (!fileChanged.isEmpty()) {
            // Change and finish are posted back to back, as this entry brings no separate finish
            // later.
            center.postNotification(QLatin1String(ZBNotificationDocFileChanged), fileChanged);
            center.postNotification(QLatin1String(ZBNotificationDocFileFinishedChanging), fileChanged);
        }
        const QString metaChanged = message.value(QLatin1String(kEngineMessageDocMetaChanged)).toString();
        if (!metaChanged.isEmpty()) {
            center.postNotification(QLatin1String(ZBNotificationDocMetaChanged), metaChanged);
            center.postNotification(QLatin1String(ZBNotificationDocMetaFinishedChanging), metaChanged);
        }
        const QString progress = message.value(QLatin1String(kEngineMessagePaletteProgress)).toString();
        if (!progress.isEmpty())
            center.postNotification(QLatin1String(ZBNotificationPaletteInfo), progress);
        // An observer may have closed the window, or deleted it.
        if (!alive || _closed)
            return;
    }
}

#include "moc_VKSearchController.cpp"
