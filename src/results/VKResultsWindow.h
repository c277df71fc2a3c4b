#pragma once

// What the results pane asks of its browser window. The window implements it and hands it to the
// results section when it makes it; the pane holds it as a plain pointer for as long as the window
// lives (the window owns the pane). Main thread.

#include <QString>
#include <QStringList>

class QAction;
class QWidget;
class VKSearchController;

class VKResultsWindow {
public:
    virtual ~VKResultsWindow() = default;

    // The window's search controller; it outlives the pane.
    virtual VKSearchController* searchController() const = 0;

    // --- Window actions the keys and mouse trigger ---
    virtual bool isFullscreen() const = 0;
    virtual void fullscreenAction() = 0;
    virtual void exitFullscreenAction() = 0;
    virtual void toggleFiltersAndSelectionsViewAction() = 0;
    // Opens the selected image large.
    virtual void openImageAction() = 0;
    // The path bar shows the path; an empty path clears it.
    virtual void showPathStatus(const QString& path) = 0;
    // Gives the results pane the keyboard focus again (the tag editor went away).
    virtual void makeResultsFirstResponder() = 0;

    // --- Other panes ---
    // The location section constrains the search to the folder.
    virtual void constrainToLocation(const QString& folder) = 0;
    // The folders section constrains the search to the folder (its menu items' action).
    virtual void constrainToFolderAction(const QString& folder) = 0;
    // The folders section's item for the whole computer, put above the folders of a result's path;
    // null when it offers none. Owned by the window.
    virtual QAction* computerMenuItem() const { return nullptr; }
    // The selections panel: whether it shows the information fields, and showing the panel.
    virtual bool showInfoFields() const = 0;
    virtual void setShowInfoFields(bool show) = 0;
    virtual void selectionsViewAction() = 0;
    // The selections panel's view while it is shown, else null.
    virtual QWidget* visibleSelectionsView() const { return nullptr; }

    // --- Searches from the selection ---
    virtual void searchForImagesSimilarlyColouredToItemsWithPaths(const QStringList& paths, bool geniusSearch,
                                                                  bool global) = 0;
    // Acts on what the clipboard holds (a pasted image searches for its colours).
    virtual void actOnPasteboard() = 0;

    // --- The window's tag editor ---
    // Its window, placed by the pane before it edits; null while there is none.
    virtual QWidget* tagEditorWindow() const { return nullptr; }
    // Opens the editor on the files.
    virtual void editTagsForFilePaths(const QStringList& paths) = 0;
    // Moves the open editor on to other files (Tab and Shift-Tab in it).
    virtual void tagEditorEditFiles(const QStringList& paths) = 0;
};
