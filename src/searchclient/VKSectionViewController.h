#pragma once

// The base of every section's controller and view: the pane of a browser window that shows one
// section's items (a cloud of tags, colours, folders ..., or the results wheel). It makes and owns
// its section (VKSection) and gives it the hooks through which a subclass changes the section's
// query and the replies it takes; it is told of every reply taken.
//
// A filter section builds its title row (buildTitleRow: title, summary control, filter field and
// separator line) and places its cloud below it (setCloudView). The view is kTitleRowHeight plus
// the cloud's height tall; a closed section hides its filter field and lets the summary and the
// line run to the field's right edge. What the controller asks of its window goes through the
// VKSectionWindow the owner sets (not owned).
//
// Coordinates are the widget's own: y grows downwards, the title row on top.
//
// Main thread.

#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace PropertyList {
class PlistView;
}
class QLabel;
class QLineEdit;
class QPushButton;
class VKSection;
class VKSectionCloud;
class VKSectionWindow;

class VKSectionViewController : public QWidget {
    Q_OBJECT
public:
    // The height of the title row above the cloud.
    static constexpr float kTitleRowHeight = 37.0f;
    // The gap the open section leaves between the summary (and the line) and the filter field.
    static constexpr int kGapBeforeFilterField = 10;

    explicit VKSectionViewController(QWidget* parent = nullptr);
    ~VKSectionViewController() override;

    VKSection* section() const { return _section.get(); }
    const std::shared_ptr<VKSection>& sectionRef() const { return _section; }

    VKSectionWindow* browserWindowController() const { return _browserWindowController; }
    void setBrowserWindowController(VKSectionWindow* window) { _browserWindowController = window; }

    // The parts of the view; null until built (the text search section has none).
    QLabel* titleTextField() const { return _titleTextField; }
    QPushButton* summaryControl() const { return _summaryControl; }
    QLineEdit* filterTextField() const { return _filterTextField; }
    QWidget* lineView() const { return _lineView; }
    VKSectionCloud* cloudView() const { return _cloudView; }

    bool sectionDisclosed() const { return _sectionDisclosed; }
    // Opens or closes the section: the title row is laid out again and the window restacks its
    // sections. The same value does nothing.
    void setSectionDisclosed(bool disclosed);
    float disclosedHeight() const { return _disclosedHeight; }
    void setDisclosedHeight(float height) { _disclosedHeight = height; }

    // An item of the section was chosen: empties the section's filter and makes the item's "url"
    // the window's state with a history entry. An empty item does nothing.
    void itemClicked(const QVariantMap& item);
    // Return in the filter field: applies the cloud's best match, then empties the filter.
    void bestMatchAction();
    // Makes the reply's "clearSection" the window's state with a history entry, when it has one.
    void clearSectionAction();
    // The summary control's title.
    void setSummaryText(const QString& text);

    // --- Hooks ---

    // Called after each reply the section took: the summary, the cloud's items, the height, the
    // window's title, a redraw.
    virtual void sectionDictionaryUpdatedNotification(VKSection* section);
    // Whether the section takes a reply (parsed) to the request for requestURL. The base rule:
    // take any reply while the section has none, or an empty one; else only the reply to the
    // current query with its filter, so that replies to outdated queries are dropped.
    virtual bool proposedDataOK(const PropertyList::PlistView& reply, const QString& requestURL);
    // Shows the reply's "sectionSummary" in the summary control, hidden when there is none.
    virtual void updateSummaryButton();
    // The view becomes the cloud's required height plus kTitleRowHeight, the cloud below the title row.
    virtual void sizeToFit();
    // The query after the prefix and state are joined; the results pane fills its paging here.
    virtual QString substituteIntoURL(const QString& query) const { return query; }
    // What precedes the state in the query; "xxxNamexxx" stands for the section's name.
    virtual QString urlprefix() const { return QStringLiteral("q?cmd=xxxNamexxx&"); }

    // The window's title becomes the reply's "searchDescription", or "Vosk" without one.
    void updateWindowTitle();

    // --- Building a filter section's view ---

    // Builds the title row of a filter section; the section starts open.
    void buildTitleRow(const QString& title);
    // Places cloud's widget below the title row, as a child of this view.
    void setCloudView(VKSectionCloud* cloud);

signals:
    // The section took a reply, after this controller was told (the window learns what it shows).
    void sectionDictionaryUpdated();

protected:
    // The cloud's widget spans the view's width less the margins.
    void fitCloudToWidth();
    // The cloud's widget gets height h, its bottom on the view's bottom edge.
    void placeCloudAtBottom(float h);
    // Widths of the summary and the line from the filter field's frame (open or closed).
    void layOutTitleRow();

    void resizeEvent(QResizeEvent* event) override;
    // A click on the title opens or closes the section.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySummaryColour();

    std::shared_ptr<VKSection> _section;
    VKSectionWindow* _browserWindowController = nullptr;
    // Children of the view, which owns them; null until built.
    QLabel* _titleTextField = nullptr;
    QPushButton* _summaryControl = nullptr;
    QLineEdit* _filterTextField = nullptr;
    QWidget* _lineView = nullptr;
    VKSectionCloud* _cloudView = nullptr;
    bool _sectionDisclosed = false;
    float _disclosedHeight = 0;
};
