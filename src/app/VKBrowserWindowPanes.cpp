// What the panes of a browser window ask of it: the folders section's constraints, the selections
// panel's state, the tag editor, the shared tooltip and the number of results.

#include "app/VKBrowserWindowController.h"

#include "app/VKAppDelegate.h"
#include "results/VKResultsSectionViewController.h"
#include "sections/VKLocationSectionViewController.h"

#include <QAction>

void VKBrowserWindowController::constrainToLocation(const QString& folder)
{
    if (_locationSection)
        _locationSection->constrainToLocation(folder);
}

void VKBrowserWindowController::constrainToFolderAction(const QString& folder)
{
    constrainToLocation(folder);
}

QAction* VKBrowserWindowController::computerMenuItem() const
{
    return _locationSection ? _locationSection->computerMenuItem(_locationSection) : nullptr;
}

QWidget* VKBrowserWindowController::visibleSelectionsView() const
{
    return _selectionsView && _selectionsView->isVisible() ? _selectionsView.data() : nullptr;
}

// There is no tag editor to open yet: the results pane's Return and menu item do nothing.
void VKBrowserWindowController::editTagsForFilePaths(const QStringList&)
{
}

void VKBrowserWindowController::tagEditorEditFiles(const QStringList&)
{
}

VKSimpleToolTip* VKBrowserWindowController::simpleToolTip() const
{
    return gAppDelegate ? gAppDelegate->simpleToolTip() : nullptr;
}

int VKBrowserWindowController::numberOfResults() const
{
    return _resultsSection ? _resultsSection->numberOfResults() : 0;
}
