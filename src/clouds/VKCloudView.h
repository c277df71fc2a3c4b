#pragma once

// The base of the views that draw the items of one filter section of a browser window: the text
// cloud (VKTextCloudView) and the palette cloud (VKPaletteView). The base holds what does not
// depend on the layout: the click that applies an item to the search, the context menu, the hover
// tooltip and the path shown in the window's path bar, the four tooltip templates and the three
// texts shown when there is nothing to draw. A subclass supplies the layout: the item under a
// point, that item's rectangle, the height the cloud needs, and what to do with a new reply.
//
// The cloud belongs to its section's controller (its Qt parent, as a rule), which it refers to
// weakly: its section gives the items, the filter text and the search-done state, and a click goes
// back to it (itemClicked). What the cloud asks of its window (the shared tooltip, the path bar,
// the window's number of results) goes through a VKCloudWindow the owner sets; the context menu
// comes from the VKCloudViewDelegate. Neither is owned; each must outlive the cloud or be unset.
//
// Coordinates are the widget's own: y grows downwards.
//
// Main thread only.

#include "searchclient/VKSectionCloud.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QMenu;
class QPainter;
class VKCloudView;
class VKSection;
class VKSectionViewController;
class VKSimpleToolTip;

// A tooltip template: "%1" stands for the item's "count" as text, "%2" for its "title" and "%3"
// for its "filePath" with the home folder written "~"; each is put in literally, once.
using VKCloudStatusTemplate = QString;

// Answers a cloud's questions that only its owner can: the folders section offers a menu per
// folder. Every operation is optional; the default is the neutral answer.
class VKCloudViewDelegate {
public:
    virtual ~VKCloudViewDelegate() = default;
    // The context menu for item, owned by the caller, who shows it; null shows none.
    virtual std::unique_ptr<QMenu> cloudViewMenuForItem(VKCloudView* cloud, const QVariantMap& item);
};

// What a cloud asks of the browser window it sits in. The window controller implements it.
class VKCloudWindow {
public:
    virtual ~VKCloudWindow() = default;
    // The shared tooltip; null when there is none.
    virtual VKSimpleToolTip* simpleToolTip() const = 0;
    // Shows path in the window's path bar; a null path shows none.
    virtual void showPathStatus(const QString& path) = 0;
    // The results section's "numberOfResults"; 0 before its first reply.
    virtual int numberOfResults() const = 0;
};

class VKCloudView : public QWidget, public VKSectionCloud {
public:
    // The cloud follows the mouse from the start (hover needs no button).
    explicit VKCloudView(VKSectionViewController* sectionViewController, QWidget* parent = nullptr);
    ~VKCloudView() override;

    VKSectionViewController* sectionViewController() const { return sectionViewControllerRef; }
    // The section of the controller; null once the controller is gone.
    VKSection* section() const;

    VKCloudViewDelegate* delegate() const { return delegateRef; }
    void setDelegate(VKCloudViewDelegate* delegate) { delegateRef = delegate; }
    VKCloudWindow* cloudWindow() const { return cloudWindowRef; }
    void setCloudWindow(VKCloudWindow* window) { cloudWindowRef = window; }

    QString noItemsString() const { return noItemsStringValue; }
    void setNoItemsString(const QString& text) { noItemsStringValue = text; }
    // "%1" stands for the filter text.
    QString noItemsFilteredString() const { return noItemsFilteredStringValue; }
    void setNoItemsFilteredString(const QString& text) { noItemsFilteredStringValue = text; }
    QString noItemsStringStillSearching() const { return noItemsStringStillSearchingValue; }
    void setNoItemsStringStillSearching(const QString& text) { noItemsStringStillSearchingValue = text; }

    // For a count below 1, of 1, of any other number, and equal to the window's number of results.
    VKCloudStatusTemplate statusTemplateStringNone() const { return statusTemplateStringNoneValue; }
    void setStatusTemplateStringNone(const VKCloudStatusTemplate& text) { statusTemplateStringNoneValue = text; }
    VKCloudStatusTemplate statusTemplateStringOne() const { return statusTemplateStringOneValue; }
    void setStatusTemplateStringOne(const VKCloudStatusTemplate& text) { statusTemplateStringOneValue = text; }
    VKCloudStatusTemplate statusTemplateString() const { return statusTemplateStringValue; }
    void setStatusTemplateString(const VKCloudStatusTemplate& text) { statusTemplateStringValue = text; }
    VKCloudStatusTemplate statusTemplateStringAll() const { return statusTemplateStringAllValue; }
    void setStatusTemplateStringAll(const VKCloudStatusTemplate& text) { statusTemplateStringAllValue = text; }

    // The item under the last press; empty over empty space.
    QVariantMap clickedItemAtMouseDown() const { return clickedItemAtMouseDownValue; }
    // The item Return applies: none here; the text cloud names its best match for the filter.
    QVariantMap bestMatchItem() const override { return {}; }
    QWidget* cloudWidget() override { return this; }

    // The menu for the item at point (widget coordinates): the delegate's, null over empty space.
    std::unique_ptr<QMenu> menuForEvent(QPointF point);
    // The item's "filePath"; null for an item without one.
    virtual QString pathForItem(const QVariantMap& item) const;
    virtual QString tooltipForItem(const QVariantMap& item) const;

    // --- The layout, supplied by a subclass ---

    // The item at point; empty over empty space.
    virtual QVariantMap pointToItem(QPointF point) const;
    // The rectangle of the item at point; empty over empty space.
    virtual QRectF pointToItemRect(QPointF point) const;
    // A reply was taken: the section's items changed. Sent before any sizing or drawing.
    void dataChanged() override;
    // The height that shows every item at the present width.
    float requiredHeightToFitAllTags() override;

    // --- The no-items text ---

    void drawNoItems(QPainter& painter) const;
    // The height of the no-items text wrapped at the cloud's width.
    float noItemsHeight() const;
    // While the search runs, the still-searching text; then the no-items text, or the filtered
    // one when a filter text is set.
    QString stringToDisplayWhenNoItems() const;
    static QFont noItemsFont();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // A drag began from the press: its release applies nothing.
    void forgetClickedItem() { clickedItemAtMouseDownValue.clear(); }
    // The section's items, filter text and search-done state; neutral without a section.
    QVariantList sectionItems() const;
    QString sectionFilterString() const;
    bool sectionSearchDone() const;
    QVariantMap sectionReply() const;

private:
    void hoverAt(QPointF point);

    QPointer<VKSectionViewController> sectionViewControllerRef;
    VKCloudViewDelegate* delegateRef = nullptr;
    VKCloudWindow* cloudWindowRef = nullptr;
    QString noItemsStringValue;
    QString noItemsFilteredStringValue;
    QString noItemsStringStillSearchingValue;
    VKCloudStatusTemplate statusTemplateStringNoneValue;
    VKCloudStatusTemplate statusTemplateStringOneValue;
    VKCloudStatusTemplate statusTemplateStringValue;
    VKCloudStatusTemplate statusTemplateStringAllValue;
    QVariantMap clickedItemAtMouseDownValue;
};
