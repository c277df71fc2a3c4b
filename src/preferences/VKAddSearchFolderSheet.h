#pragma once

// The sheet that adds folders to the user's search folders ("ZBSearchFolders"): a chooser of
// folders, several at once, hung window-modal on a window, with a button that opens the index's
// privacy settings (the Advanced pane of the preferences). Folders on network volumes are not
// added. Main thread only.

#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace VKAddSearchFolderSheet {

// Called once the sheet ends with the folders it added (none when cancelled).
using Completion = std::function<void(const QStringList& added)>;

// addSearchFolderAction: the chooser, open on window.
QFileDialog* addSearchFolderAction(QWidget* window, Completion done = {});

// addSearchFolderSheetDidEnd: on OK, each chosen folder that is not on a network volume and not
// stored in that very form is added, with its alias record; the search folders are rebuilt in
// every case. Returns the folders added.
QStringList addSearchFolderSheetDidEnd(int returnCode, const QStringList& folders);

// openSpotlightPreferencesAction: the preferences window on its index pane.
void openSpotlightPreferencesAction();

} // namespace VKAddSearchFolderSheet
