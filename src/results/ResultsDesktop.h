#pragma once

// What the results pane asks of the desktop for the files of results: open, open with an
// application, reveal in the file manager, show properties, mail, open a web address and move to
// the trash. The default passes each on to the platform's desktop layer and the trash; a
// test installs its own to see what would be handed over, path for path.
//
// Main thread. Paths are handed over exactly as given: the desktop layer passes each as one
// argument, never through a shell.

#include <QString>
#include <QUrl>

#include <functional>

class ResultsDesktop {
public:
    virtual ~ResultsDesktop() = default;

    virtual bool openFile(const QString& path);
    // application: the path of its desktop entry.
    virtual bool openFileWith(const QString& path, const QString& application);
    virtual void reveal(const QString& path);
    virtual void showProperties(const QString& path);
    // ended: whether a mail program took the file, told once, possibly later (DesktopLaunch).
    virtual void mailFile(const QString& path, std::function<void(bool mailed)> ended);
    virtual bool openURL(const QUrl& url);
    // MoveFileToTrash, then AuthenticatedMoveToTrash when that fails.
    virtual bool moveToTrash(const QString& path);

    // The installed services, else the default ones.
    static ResultsDesktop& current();
    // Used from now on; null restores the default. Not owned: it must outlive its use.
    static void install(ResultsDesktop* desktop);
};
