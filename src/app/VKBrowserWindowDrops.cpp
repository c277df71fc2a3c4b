// Drops on a browser window and pastes into its results: a colour, one folder, files or an image
// become a search; and the colour searches from files, which the colour toolbar item and the
// results' colour commands start. Every colour search fills a template the palette section's last
// reply carries, so before that reply none starts.

#include "app/VKBrowserWindowController.h"

#include "app/VKPasteboardContent.h"
#include "documents/palettes/ZBPaletteMatchingFiles.h"
#include "images/ZBPaletteAccumulator.h"
#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsView.h"
#include "searchclient/VKSection.h"
#include "sections/VKLocationSectionViewController.h"
#include "sections/VKPaletteSectionViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

// Asks the palette section's dictionary on each call, so the templates of a later reply are used
// at once. A missing section or key gives an empty string, which colourSearchFromTemplate passes
// on as an empty state and setStateWithHistory answers with false.
QString VKBrowserWindowController::colourTemplate(const char* key) const
{
    if (!_paletteSection)
        return QString();
    return _paletteSection->section()->sectionDictionary().value(QLatin1String(key)).toString();
}

// The common end of the colour searches. An empty state means the template or the colours were
// missing; the current search then stays as it is and the caller learns that nothing started.
bool VKBrowserWindowController::setStateWithHistory(const QString& state)
{
    if (state.isEmpty())
        return false;
    _searchController->setSearchStateURL(state, true);
    return true;
}

bool VKBrowserWindowController::dragComesFromThisWindow(const QObject* source) const
{
    // The source is null when the drag began in another program; the cast then gives null too, and
    // the drag counts as foreign.
    const auto* widget = qobject_cast<const QWidget*>(source);
    if (!widget)
        return false;
    const QWidget* results = _resultsSection ? _resultsSection->resultsView() : nullptr;
    // isAncestorOf() is false for the widget itself, so each view is also compared directly.
    // Either view may not exist yet.
    return (results && (widget == results || results->isAncestorOf(widget)))
        || (_selectionsView && (widget == _selectionsView || _selectionsView->isAncestorOf(widget)));
}

bool VKBrowserWindowController::acceptsDrag(const QObject* source, const QMimeData& data) const
{
    return !dragComesFromThisWindow(source) && VKPasteboardContent::acceptsDrag(data);
}

void VKBrowserWindowController::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends a window no move or drop events for a drag whose enter event was not accepted, so
    // this check decides whether dropEvent runs at all.
    if (!acceptsDrag(event->source(), *event->mimeData())) {
        event->ignore();
        return;
    }
    // The action is forced to copy, so a source that proposed a move is not told to remove its
    // originals. accept() keeps this action, where acceptProposedAction() would put the proposed
    // one back.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VKBrowserWindowController::dropEvent(QDropEvent* event)
{
    if (dragComesFromThisWindow(event->source())) {
        event->ignore();
        return;
    }
    // The content is read in full only here; the drop is accepted only when it led to a search or
    // a folder constraint.
    if (actOnPasteboard(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void VKBrowserWindowController::actOnPasteboard()
{
    // The clipboard may have no data object, in which case a paste does nothing.
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        actOnPasteboard(*data);
}

// Shared by drops and pastes. The answer says whether the data was acted on; dropEvent uses it,
// the paste above drops it.
bool VKBrowserWindowController::actOnPasteboard(const QMimeData& data)
{
    const VKPasteboardContent content = VKPasteboardContent::read(data);
    switch (content.kind) {
    case VKPasteboardContent::Kind::Colour:
        // One colour takes the plain template with a single decimal index: index 17 puts "17"
        // where the placeholder stood.
        return setStateWithHistory(
            colourSearchFromTemplate(colourTemplate("colorMatchFromCurrentURL"), QString::number(content.colourIndex)));
    // A folder goes to the folders section and uses no colour template, so this case does not
    // depend on the palette section.
    case VKPasteboardContent::Kind::Folder:
        constrainToLocation(content.folder);
        return true;
    case VKPasteboardContent::Kind::Files:
        // Dropped files search as genius but not global, so they fill
        // "colorMatchFromCurrentURLGenius", the same template as an image.
        return colourSearchForPaths(content.paths, true, false);
    case VKPasteboardContent::Kind::Image: {
        // An image has no path to look up, so its palette is worked out from the pixels that
        // read() has already scaled down.
        const QString palette = ZBPaletteAccumulator::figureOutPalette(content.image, ZBPaletteAccumulator::timeVersionStampString(QString()));
        return setStateWithHistory(colourSearchFromTemplate(colourTemplate("colorMatchFromCurrentURLGenius"), palette));
    }
    case VKPasteboardContent::Kind::None:
        return false;
    }
    return false;
}

void VKBrowserWindowController::searchForImagesSimilarlyColouredToItemsWithPaths(const QStringList& paths,
                                                                                bool geniusSearch, bool global)
{
    colourSearchForPaths(paths, geniusSearch, global);
}

bool VKBrowserWindowController::colourSearchForPaths(const QStringList& paths, bool geniusSearch, bool global)
{
    if (paths.isEmpty())
        return false;
    // global is tested first: with both flags set the template is "colorMatchAllDocsURL", while
    // the colours below are still made the genius way, since their form depends on geniusSearch
    // alone.
    const QString templateURL = colourTemplate(global ? "colorMatchAllDocsURL"
                                               : geniusSearch ? "colorMatchFromCurrentURLGenius"
                                                              : "colorMatchFromCurrentURL");
    QString colours;
    if (geniusSearch) {
        colours = ZBPaletteMatching::calculateXelvarPalleteInformationForPaths(paths);
    } else {
        QStringList indices;
        // Indices 3 and 17 become "3,17". When no colours are found the joined text is empty, and
        // no search starts.
        for (int index : ZBPaletteMatching::getSearchColors(paths, false))
            indices.append(QString::number(index));
        colours = indices.join(QLatin1Char(','));
    }
    return setStateWithHistory(colourSearchFromTemplate(templateURL, colours));
}

// The results section takes the selected results' paths and calls back the colour search.
void VKBrowserWindowController::paletteMatchAction()
{
    // _resultsSection is used without a check here and in the two actions below, so it must exist
    // before any of them can be triggered.
    _resultsSection->paletteMatchAction();
}

void VKBrowserWindowController::voskMatchGlobalAction()
{
    _resultsSection->voskMatchGlobalAction();
}

void VKBrowserWindowController::voskMatchConstrainedAction()
{
    _resultsSection->voskMatchConstrainedAction();
}
