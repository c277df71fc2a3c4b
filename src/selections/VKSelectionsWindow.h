#pragma once

// What the selections panel asks of the browser window that holds it: the window's search and
// wheel, switching its upper pane and its Selection tab, full screen, the path bar, and what its
// results section, results view and palette section do. The browser window implements it; the
// panel holds it as a plain pointer its owner sets and never owns it. Main thread.

#include "wheel/ZBCAImage.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QKeyEvent;
class QMenu;
class QMouseEvent;
class QWidget;
class VKSearchController;
class ZBCAController;

class VKSelectionsWindow {
public:
    virtual ~VKSelectionsWindow() = default;

    // --- The window's search and wheel ---
    virtual VKSearchController* searchController() const = 0;
    // The results section's wheel, whose selection the panel shows; nullptr before it exists.
    virtual ZBCAController* caController() const = 0;

    // --- Panes, tab, full screen, path bar ---
    // The Selection tab's title.
    virtual void setSelectionTabTitle(const QString& title) = 0;
    // Shows the selections panel in the upper pane.
    virtual void selectionsViewAction() = 0;
    // Shows the filter sections in the upper pane.
    virtual void filtersViewAction() = 0;
    virtual bool isFullscreen() const = 0;
    virtual void exitFullscreenAction() = 0;
    // Gives the keyboard focus back to the results view.
    virtual void makeResultsFirstResponder() = 0;
    // The path bar's text; empty clears it.
    virtual void showPathStatus(const QString& path) = 0;

    // --- Results section and results view ---
    // The tags every one of items carries.
    virtual QStringList commonUserTags(const QList<ZBCAImagePtr>& items, bool striveForAccuracy) = 0;
    // The contextual menu of a result; nullptr for none. The caller owns the menu.
    virtual QMenu* menuForDocument(const ZBCAImagePtr& item) = 0;
    // Opens the tag editor on the selected results.
    virtual void editTagsForSelectedFilesAction() = 0;
    // A key the panel does not handle, as if pressed in the results view.
    virtual void resultsViewKeyDown(QKeyEvent* event) = 0;
    // The results view's drag-out of files: starts once the pointer has moved far enough from
    // startPoint (in view's coordinates), showing imageDocument's image of that size.
    virtual void startDraggingDocuments(const QList<ZBCAImagePtr>& items, QWidget* view,
                                        const ZBCAImagePtr& imageDocument, QSizeF size, QPointF startPoint,
                                        QMouseEvent* event) = 0;
    // Opens the page a result was downloaded from.
    virtual void openWhereFroms(const ZBCAImagePtr& item) = 0;

    // --- Palette section ---
    // The palette cloud's item of a colour number; empty when the section does not list it.
    virtual QVariantMap dictionaryForRawColourIndex(int colourIndex) = 0;
    // Applies a palette cloud item as if it had been clicked.
    virtual void paletteItemClicked(const QVariantMap& item) = 0;
    // "colorMatchFromCurrentURL" of the palette section's current reply; empty when it has none.
    virtual QString colorMatchFromCurrentURL() const = 0;
};
