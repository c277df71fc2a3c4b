// What the panes of a browser window ask of it: the folders section's constraints, the selections
// panel's state, the tag editor, the shared tooltip and the number of results.

#include "app/VKBrowserWindowController.h"

#include "app/VKAppDelegate.h"
#include "controls/VKTabButton.h"
#include "results/VKResultsSectionViewController.h"
#include "applications/ImageApplicationEntries.h"
#include "results/ResultsDesktop.h"
#include "results/VKResultItem.h"
#include "tageditor/QWTagEditorController.h"
#include "results/VKResultsView.h"
#include "sections/VKLocationSectionViewController.h"
#include "sections/VKPaletteSectionViewController.h"
#include "wheel/ZBCAController.h"

#include <QCoreApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QAction>

// Serves both the folder action below and a folder dropped or pasted on the window. Without a
// folders section it does nothing.
void VKBrowserWindowController::constrainToLocation(const QString& folder)
{
    if (_locationSection)
        _locationSection->constrainToLocation(folder);
}

void VKBrowserWindowController::constrainToFolderAction(const QString& folder)
{
    constrainToLocation(folder);
}

// Null without a folders section, so callers have to check the answer.
QAction* VKBrowserWindowController::computerMenuItem() const
{
    return _locationSection ? _locationSection->computerMenuItem(_locationSection) : nullptr;
}

// Answers null for a panel that exists but is hidden, also when a widget around it is hidden, so
// callers need only one test.
QWidget* VKBrowserWindowController::visibleSelectionsView() const
{
    return _selectionsView && _selectionsView->isVisible() ? _selectionsView.data() : nullptr;
}

void VKBrowserWindowController::editTagsForFilePaths(const QStringList& paths)
{
    // The editor is made at the first request and used again for later ones, so a window has at
    // most one at a time.
    if (!_tagEditor)
        _tagEditor = new QWTagEditorController(this, this);
    _tagEditor->editTagsForFilePaths(paths);
}

void VKBrowserWindowController::tagEditorEditFiles(const QStringList& paths)
{
    // Unlike editTagsForFilePaths, this does not make an editor: without one the paths are
    // ignored.
    if (_tagEditor)
        _tagEditor->editFiles(paths);
}

QWidget* VKBrowserWindowController::tagEditorWindow() const
{
    // Null until tags are first edited in this window.
    return _tagEditor;
}

// The results section knows the order of the documents, so it handles the key and its answer goes
// back to the editor.
bool VKBrowserWindowController::tagEditorMoveToAnotherDocumentUsingKey(QWTagEditorController*, int key)
{
    return _resultsSection->tagEditorMoveToAnotherDocumentUsingKey(key);
}

void VKBrowserWindowController::tagEditorDidGoAwayNotification(QWTagEditorController*)
{
    _resultsSection->tagEditorDidGoAway();
}

void VKBrowserWindowController::launchController(VKLaunchController&, const std::shared_ptr<VKResultItem>& item,
                                                 const QString& application)
{
    // Runs before the checks, so it happens for a null item too.
    exitFullscreenAction();
    if (!item)
        return;
    // The entry is resolved at each launch. An application removed since it was stored, or a
    // relative path, gives nothing, and the item then falls back to its own way of opening.
    const std::optional<DesktopEntry> entry = VKImageApplications::applicationForEntry(application);
    if (!entry) {
        item->openExternally();
        return;
    }
    // The item is told which application will read the file, so the path it gives can depend on
    // that application.
    ResultsDesktop::current().openFileWith(item->pathForApplication(entry->path), entry->path);
}

VKSimpleToolTip* VKBrowserWindowController::simpleToolTip() const
{
    return gAppDelegate ? gAppDelegate->simpleToolTip() : nullptr;
}

int VKBrowserWindowController::numberOfResults() const
{
    return _resultsSection ? _resultsSection->numberOfResults() : 0;
}

ZBCAController* VKBrowserWindowController::caController() const
{
    return _resultsSection ? _resultsSection->caController() : nullptr;
}

void VKBrowserWindowController::setSelectionTabTitle(const QString& title)
{
    // The button gets its text first, so the tab bar is told of the change when the new title is
    // already in place.
    _selectionTabButton->setText(title);
    _tabBarController->tabBarViewSizeChanged();
}

QStringList VKBrowserWindowController::commonUserTags(const QList<ZBCAImagePtr>& items, bool striveForAccuracy)
{
    // Called on the class and not on _resultsSection, so it needs no section.
    return VKResultsSectionViewController::commonUserTags(resultItems(items), striveForAccuracy);
}

QMenu* VKBrowserWindowController::menuForDocument(const ZBCAImagePtr& item)
{
    // The wheel's general image type is narrowed to a result. A null item or one of another kind
    // gives no menu.
    const auto result = std::dynamic_pointer_cast<VKResultItem>(item);
    return result ? _resultsSection->menuForDocument(result) : nullptr;
}

void VKBrowserWindowController::editTagsForSelectedFilesAction()
{
    _resultsSection->editTagsForSelectedFilesAction();
}

void VKBrowserWindowController::resultsViewKeyDown(QKeyEvent* event)
{
    // sendEvent delivers at once and does not take the event over, so the caller still owns it and
    // can see whether the results view accepted it.
    if (_resultsSection && _resultsSection->resultsView())
        QCoreApplication::sendEvent(_resultsSection->resultsView(), event);
}

void VKBrowserWindowController::startDraggingDocuments(const QList<ZBCAImagePtr>& items, QWidget* view,
                                                       const ZBCAImagePtr& imageDocument, QSizeF size,
                                                       QPointF startPoint, QMouseEvent* event)
{
    // The dragged document must be a result, and the event supplies the pointer's position;
    // without either no drag starts.
    const auto image = std::dynamic_pointer_cast<VKResultItem>(imageDocument);
    if (!image || !event)
        return;
    // Ownership is released before exec() because Qt deletes the drag object itself afterwards;
    // keeping it in the unique_ptr would delete it twice. Only copying is offered, so a target
    // cannot move the files away.
    if (std::unique_ptr<QDrag> drag =
            VKResultsView::dragForDocuments(resultItems(items), view, image, size, startPoint, event->position()))
        drag.release()->exec(Qt::CopyAction);
}

void VKBrowserWindowController::openWhereFroms(const ZBCAImagePtr& item)
{
    if (const auto result = std::dynamic_pointer_cast<VKResultItem>(item))
        result->openWhereFroms();
}

QVariantMap VKBrowserWindowController::dictionaryForRawColourIndex(int colourIndex)
{
    // An empty map stands for a missing palette section.
    return _paletteSection ? _paletteSection->dictionaryForRawColourIndex(colourIndex) : QVariantMap();
}

void VKBrowserWindowController::paletteItemClicked(const QVariantMap& item)
{
    if (_paletteSection)
        _paletteSection->itemClicked(item);
}

QString VKBrowserWindowController::colorMatchFromCurrentURL() const
{
    // The template is returned unfilled, its placeholder still inside, and is empty until the
    // palette section's reply carries it.
    return colourTemplate("colorMatchFromCurrentURL");
}
