// The results pane: its widgets, the results query with paging, the replies it takes and what it
// shows of them.

#include "results/VKResultsSectionViewController.h"

#include "additions/NSColorRusksAdditions.h"
#include "changelog/ZBEngineMessage.h"
#include "foundation/NSStringRusksAdditions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/layers/TextLayer.h"
#include "platform/notifications/NotificationCenter.h"
#include "results/ResultsTexts.h"
#include "results/VKResultItem.h"
#include "results/VKResultsSplitterView.h"
#include "results/VKResultsView.h"
#include "results/VKResultsWindow.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "wheel/ZBCAController.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Connects the wheel of results to the search server. When the wheel needs other results, it posts
// a notification; the search state is then set again, and the section's query is rebuilt with the
// range the wheel wants. A reply must pass proposedDataOK before it replaces what is shown, and is
// then turned into items for the wheel. The texts over the wheel are split between two places: the
// reply sets their wording, while a timer shows and hides them as the wheel moves. The timer
// sleeps while the wheel rests.
const QString kResultsBackgroundColour = QStringLiteral("VKResultsBackgroundColour");
const QString kShowTagsIndicator = QStringLiteral("VKShowTagsIndicator");

QPushButton* endButton(const QString& arrow, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(arrow, parent);
    button->setFlat(true);
    button->setFixedWidth(18);
    // The width is fixed but the height grows, so the button fills the full height of the row
    // beside the wheel.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setToolTip(tip);
    // A click must not take the keyboard focus away from the results.
    button->setFocusPolicy(Qt::NoFocus);
    // Held down, it keeps moving the wheel.
    button->setAutoRepeat(true);
    return button;
}

} // namespace

VKResultsSectionViewController::VKResultsSectionViewController(VKResultsWindow* window, QWidget* parent,
                                                               double screenWidth)
    : VKSectionViewController(parent)
    , m_window(window)
{
    section()->setSectionName(QString::fromLatin1(kSectionName));
    setAutoFillBackground(true);

    m_splitterView = new VKResultsSplitterView(this);
    m_resultsView = new VKResultsView(this, screenWidth, this);
    m_leftButton = endButton(QStringLiteral("\u25C0"), resultsText("VKResultsFirstButton"), this);
    m_rightButton = endButton(QStringLiteral("\u25B6"), resultsText("VKResultsLastButton"), this);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_leftButton);
    row->addWidget(m_resultsView, 1);
    row->addWidget(m_rightButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_splitterView);
    column->addLayout(row, 1);
    connect(m_leftButton, &QPushButton::clicked, this, &VKResultsSectionViewController::leftAction);
    connect(m_rightButton, &QPushButton::clicked, this, &VKResultsSectionViewController::rightAction);

    // Needed before the calls below, because observeChanges connects to the wheel and
    // setBackgroundColourFromPrefs colours its layers.
    m_caController = m_resultsView->caController();
    if (!m_caController)
        qWarning("results view not setup - move notifaction init code");
    observeChanges();
    setBackgroundColourFromPrefs();
    m_statusTimer.setInterval(kStatusTimerIntervalMs);
    // The texts follow the wheel's position: while the wheel rests, so does their timer.
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        // The texts are updated before the test for rest, so the position where the wheel stopped
        // is still taken into account.
        showStatusTimer();
        if (m_caController->slotUpdatesResting())
            m_statusTimer.stop();
    });
    connect(m_caController, &ZBCAController::slotUpdatesWoke, this, [this] {
        // Starting a running timer would begin its interval again, and frequent wake-ups could
        // keep putting off the next tick.
        if (!m_statusTimer.isActive())
            m_statusTimer.start();
    });
    m_statusTimer.start();
}

VKResultsSectionViewController::~VKResultsSectionViewController()
{
    m_statusTimer.stop();
    // The registered callbacks capture this pane, so both sets of tokens are given back before its
    // members go.
    for (int token : std::as_const(m_notificationTokens))
        NotificationCenter::defaultCenter().removeObserver(token);
    for (int token : std::as_const(m_defaultsTokens))
        UserDefaults::standardUserDefaults().removeObserver(token);
}

// Null when there is no window, so callers test the result before use.
VKSearchController* VKResultsSectionViewController::searchController() const
{
    return m_window ? m_window->searchController() : nullptr;
}

void VKResultsSectionViewController::observeChanges()
{
    auto& center = NotificationCenter::defaultCenter();
    // Registers a member function without arguments for a notification and keeps the token for the
    // destructor. An empty object means a notification from any sender.
    const auto on = [&](const QString& name, const QVariant& object, void (VKResultsSectionViewController::*call)()) {
        m_notificationTokens.append(center.addObserver(name, object, [this, call](const Notification&) { (this->*call)(); }, this));
    };
    // Tied to this pane's own wheel, so that scrolling in another window doesn't start a query
    // here.
    on(kNeedNewDataNotification, QVariant::fromValue<QObject*>(m_caController),
       &VKResultsSectionViewController::needNewDataNotification);
    // From any object: every window reacts to any tag write.
    on(QStringLiteral("documentsChangingTags"), QVariant(), &VKResultsSectionViewController::documentsChangingTags);
    // The sender is looked up once, here. The window must therefore already have its search
    // controller when the pane is built.
    const QVariant controller = QVariant::fromValue<QObject*>(searchController());
    on(QLatin1String(ZBNotificationTagsChanged), controller, &VKResultsSectionViewController::tagsChanged);
    on(QLatin1String(ZBNotificationResultsChanged), controller, &VKResultsSectionViewController::resultsChanged);
    on(QLatin1String(ZBEntirelyNewURL), controller, &VKResultsSectionViewController::entirelyNewURL);

    auto& defaults = UserDefaults::standardUserDefaults();
    m_defaultsTokens.append(defaults.addObserver(kResultsBackgroundColour, [this](const QString&) {
        setBackgroundColourFromPrefs();
    }, this));
    m_defaultsTokens.append(defaults.addObserver(kShowTagsIndicator, [this](const QString&) {
        m_caController->updateImages(true, false);
    }, this));
    connect(m_caController, &ZBCAController::autoSelectChanged, this, &VKResultsSectionViewController::autoSelectChanged);
}

// --- Auto-select and moving ---

bool VKResultsSectionViewController::isResultsAutoSelect() const
{
    return m_caController->isAutoSelect();
}

void VKResultsSectionViewController::setResultsAutoSelect(bool autoSelect)
{
    m_caController->setAutoSelect(autoSelect);
}

// Announces both directions of the change, but opens the selections view only when auto-select is
// switched on.
void VKResultsSectionViewController::autoSelectChanged(bool autoSelect)
{
    emit resultsAutoSelectChanged(autoSelect);
    if (autoSelect && m_window)
        m_window->selectionsViewAction();
}

void VKResultsSectionViewController::slideshowAction()
{
    m_caController->setAutoSelect(true);
    m_resultsView->startCruisingWithRate(1.0);
}

void VKResultsSectionViewController::leftAction()
{
    m_caController->updateCentralDoc(0.0, true);
}

// Positions count from 0, so with 120 results the last one is 119.
void VKResultsSectionViewController::rightAction()
{
    m_caController->updateCentralDoc(m_caController->totalResultCount() - 1, true);
}

// A new search starts again at its first result instead of keeping the old scroll position.
void VKResultsSectionViewController::entirelyNewURL()
{
    m_caController->updateCentralDoc(0.0, true);
}

void VKResultsSectionViewController::tagsChanged()
{
    section()->refreshDataFromServer();
}

void VKResultsSectionViewController::resultsChanged()
{
    section()->refreshDataFromServer();
}

// --- The query and its paging ---

QString VKResultsSectionViewController::urlprefix() const
{
    // A template: substituteIntoURL fills in the count and the start. A range of 100 results from
    // 200 gives NumD=100&Start=200.
    return QStringLiteral("q?cmd=xxxNamexxx&NumD=xxxNumDxxx&Start=xxxStartxxx&");
}

QString VKResultsSectionViewController::substituteIntoURL(const QString& query) const
{
    // Read once, so that the count and the start in the query belong to the same state of the
    // wheel.
    const ZBCAController::Range range = m_caController->rangeRequired();
    const QString numD = stringByReplacingLITERALOccurrencesOfString(query, QStringLiteral("xxxNumDxxx"),
                                                                     QString::number(range.length));
    return stringByReplacingLITERALOccurrencesOfString(numD, QStringLiteral("xxxStartxxx"), QString::number(range.location));
}

QString VKResultsSectionViewController::urlForCurrentScrollPosition() const
{
    VKSearchController* controller = searchController();
    const QString state = controller ? controller->currentSearchStateURL() : QString();
    // Without a search there is nothing to ask for, and the empty string says so.
    if (state.isEmpty())
        return QStringLiteral("");
    return section()->combineSectionPrefixAndSearchSegment(state);
}

void VKResultsSectionViewController::needNewDataNotification()
{
    // The same state again: every section recomputes its query, and only this one's has moved.
    if (VKSearchController* controller = searchController())
        controller->setSearchStateURL(controller->currentSearchStateURL(), false);
}

// Gives 0 when the reply lacks the value, as numberOfResults does.
int VKResultsSectionViewController::firstDocInArray() const
{
    return section()->replyValue("firstDoc").toInt();
}

int VKResultsSectionViewController::numberOfResults() const
{
    return section()->replyValue("numberOfResults").toInt();
}

// Decides whether a reply may replace the one shown. The order matters: the reply to the current
// request always passes, one for another search is refused, and only then does it count what the
// pane holds now. Two replies to the same search are left for the wheel to compare.
bool VKResultsSectionViewController::proposedDataOK(const PropertyList::PlistView& reply, const QString& requestURL)
{
    if (requestURL == section()->sectionURLString())
        return true;
    VKSearchController* controller = searchController();
    const QString state = controller ? controller->currentSearchStateURL() : QString();
    // Checked before anything else: a late answer to an older search must not replace the newer
    // one, even while the pane shows nothing yet.
    const QVariant proposedURL = reply.value("searchURL").toVariant();
    // A reply that doesn't name its search can't be judged by it and goes on to the later tests.
    if (proposedURL.isValid() && proposedURL.toString() != state)
        return false;
    if (!section()->hasSectionDictionary() || section()->sectionReply().size() == 0)
        return true;
    const QVariant currentURL = section()->replyValue("searchURL");
    // What is shown belongs to another search, so any reply that got this far is an improvement.
    if (currentURL.isValid() && currentURL.toString() != state)
        return true;

    const std::optional<PropertyList::PlistView> items = VKSection::mainCategoryItems(reply);
    if (!items)
        return false;
    // Same search on both sides: the wheel judges by the index of the first result and the number
    // of items.
    return m_caController->wouldBeBetterData(reply.value("firstDoc").toVariant().toInt(), int(items->size()));
}

void VKResultsSectionViewController::sectionDictionaryUpdatedNotification(VKSection* updated)
{
    VKSectionViewController::sectionDictionaryUpdatedNotification(updated);
    // Each item reads its fields from the reply when it is asked for them, most of them only once
    // the wheel shows it.
    QList<ZBCAImagePtr> items;
    // A reply without an item list leaves items empty and is treated like one with no results.
    if (const std::optional<PropertyList::PlistView> replyItems = VKSection::mainCategoryItems(section()->sectionReply())) {
        items.reserve(replyItems->size());
        for (qsizetype i = 0; i < replyItems->size(); ++i)
            items.append(VKResultItem::create(replyItems->at(i), sectionRef()));
    }
    // Called with an empty list too, so the wheel learns of a search that found nothing. firstDoc
    // tells it where this page sits within the total.
    m_caController->newResults(items, firstDocInArray(), numberOfResults());
    const bool done = section()->searchDone();
    // With results only the wording changes here; showStatusTimer decides which of the texts is
    // visible.
    if (!items.isEmpty()) {
        const QString summary = section()->replyValue("sectionSummary").toString();
        m_caController->startTitleLayer()->setString(resultsText(done ? "VKResultsTitle" : "VKResultsStatusSearching"));
        m_caController->startDescriptionLayer()->setString(summary);
        m_caController->endDescriptionLayer()->setString(summary);
        return;
    }
    m_caController->statusLayer()->setString(resultsText(done ? "VKResultsStatusNoImagesFound" : "VKResultsStatusSearching"));
    // With nothing to show, the start text gives way to the status text at once. The status text
    // stays until showStatusTimer sees a total above 0.
    m_caController->startLayer()->setHidden(true);
    m_caController->statusLayer()->setHidden(false);
}

// --- What shows over the wheel ---

void VKResultsSectionViewController::showStatusTimer()
{
    const int total = m_caController->totalResultCount();
    const double position = m_caController->centralDocPositionNOW();
    // The start text stays until the wheel has moved almost one result away from the first.
    const bool showStart = total != 0 && position <= 0.9;
    // Equality here means that the layer is in the wrong state, so it is touched only when
    // something changes.
    if (m_caController->startLayer()->isHidden() == showStart)
        m_caController->startLayer()->setHidden(!showStart);
    // With 10 results the end text appears from position 8.1. With 4, the fewest that have one, it
    // appears from 2.1, well past the 0.9 where the start text goes.
    const bool showEnd = total > 3 && position >= total - 1.0 - 0.9;
    if (m_caController->endLayer()->isHidden() == showEnd)
        m_caController->endLayer()->setHidden(!showEnd);
    // Only hides the status text; showing it is left to sectionDictionaryUpdatedNotification.
    if (total != 0 && !m_caController->statusLayer()->isHidden())
        m_caController->statusLayer()->setHidden(true);
}

void VKResultsSectionViewController::setBackgroundColourFromPrefs()
{
    const QColor background = zbColorFromUserDefaultsForKey(kResultsBackgroundColour);
    m_caController->rootLayer()->setBackgroundColor(background);
    // Black texts on a light background and white on a dark one, both mostly transparent. A value
    // of exactly 0.5 counts as dark.
    const float grey = background.valueF() > 0.5f ? 0.0f : 1.0f;
    const QColor titles = QColor::fromRgbF(grey, grey, grey, 0.1f);
    const QColor descriptions = QColor::fromRgbF(grey, grey, grey, 0.3f);
    for (TextLayer* layer : {m_caController->statusLayer(), m_caController->startTitleLayer(), m_caController->endTitleLayer()})
        layer->setForegroundColor(titles);
    for (TextLayer* layer : {m_caController->startDescriptionLayer(), m_caController->endDescriptionLayer()})
        layer->setForegroundColor(descriptions);
    m_caController->updateImages(true, true);
    // The hovered result's tags stand on the old background: the hover is shown anew, with the new
    // one, as soon as the pointer is seen again.
    if (m_caController->currentHoveredOverDocLayer())
        m_caController->updateHoveredDoc(QPointF(-100, -100));
}

#include "moc_VKResultsSectionViewController.cpp"
