#pragma once

// The results pane of a browser window: the wheel of result thumbnails in its host view, the
// status texts, the two end buttons and the splitter above. As a section it sends the window's
// search state as a results query ("resultsList") and makes one VKResultItem per item of each
// reply it takes, for the wheel to show. It asks not for every result but for the window of them
// the wheel wants around its position (paging): when the wheel nears an edge of what it holds, the
// window's unchanged state is set again, so only the results query moves on.
//
// The window implements VKResultsWindow and registers the section with its search controller.
// Main thread.

#include "searchclient/VKSectionViewController.h"

#include <QTimer>

#include <memory>

class QPushButton;
class VKResultsSplitterView;
class VKResultsView;
class VKResultsWindow;
class VKSearchController;
class ZBCAController;

class VKResultsSectionViewController : public VKSectionViewController {
    Q_OBJECT
    Q_PROPERTY(bool resultsAutoSelect READ isResultsAutoSelect WRITE setResultsAutoSelect NOTIFY resultsAutoSelectChanged)
public:
    static constexpr int kStatusTimerIntervalMs = 200;
    static constexpr const char* kSectionName = "resultsList";

    // window: the browser window, which outlives the pane. screenWidth sizes the wheel (0: the width
    // of the screen the pane is on).
    explicit VKResultsSectionViewController(VKResultsWindow* window, QWidget* parent = nullptr, double screenWidth = 0.0);
    ~VKResultsSectionViewController() override;

    VKResultsWindow* browserWindowController() const { return m_window; }
    VKResultsView* resultsView() const { return m_resultsView; }
    VKResultsSplitterView* splitterView() const { return m_splitterView; }
    ZBCAController* caController() const { return m_caController; }
    QPushButton* leftButton() const { return m_leftButton; }
    QPushButton* rightButton() const { return m_rightButton; }

    // Whether the wheel keeps selecting the result at its centre while it turns.
    bool isResultsAutoSelect() const;
    void setResultsAutoSelect(bool autoSelect);

    // --- Moving along the results ---
    void slideshowAction();
    void leftAction();
    void rightAction();

    // --- The current reply ---
    int firstDocInArray() const;
    int numberOfResults() const;
    // The results query for the wheel's present position; "" without a state.
    QString urlForCurrentScrollPosition() const;

    // --- Section hooks ---
    QString urlprefix() const override;
    // Fills the wheel's wanted range into "xxxNumDxxx" and "xxxStartxxx".
    QString substituteIntoURL(const QString& query) const override;
    // A reply to another search than the window's is never taken unless it answers the current
    // query; a reply for another page of the same search only when the wheel is better served.
    bool proposedDataOK(const QVariantMap& reply, const QString& requestURL) override;
    void sectionDictionaryUpdatedNotification(VKSection* section) override;

    // --- What the pane hears ---
    void needNewDataNotification();
    void entirelyNewURL();
    void tagsChanged();
    void resultsChanged();
    // Shows or hides the start, end and status texts for the wheel's position (every 0.2 s).
    void showStatusTimer();
    // The results background from "VKResultsBackgroundColour", and text colours to suit it.
    void setBackgroundColourFromPrefs();

signals:
    void resultsAutoSelectChanged(bool autoSelect);

private:
    VKSearchController* searchController() const;
    void observeChanges();
    void autoSelectChanged(bool autoSelect);

    VKResultsWindow* m_window;
    VKResultsSplitterView* m_splitterView = nullptr;
    VKResultsView* m_resultsView = nullptr;
    ZBCAController* m_caController = nullptr;
    QPushButton* m_leftButton = nullptr;
    QPushButton* m_rightButton = nullptr;
    QTimer m_statusTimer;
    QList<int> m_notificationTokens;
    QList<int> m_defaultsTokens;
};
