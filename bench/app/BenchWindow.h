#pragma once

// The program's own start-up inside a benchmark process: the application delegate starts the
// lower subsystems and the query server over the benchmark's home, the first browser window opens
// on the home folder as at launch, and the window's sections are followed as they take replies.
// Also the large home the window benchmarks share: a generated tree of images below ~/Pictures.
//
// Main thread.

#include <QHash>
#include <QObject>
#include <QString>

class VKAppDelegate;
class VKBrowserWindowController;
class VKSection;
class VKSectionViewController;

namespace BenchWindow {

// A tree of images (every 10th tagged with two of seven words, every 4th rated and given a
// palette) at home/Pictures/tree for the object's life: generated there, or the kept tree (made
// first when missing) moved in, and moved back out when the object goes.
class PlacedTree {
public:
    PlacedTree(const QString& home, const QString& keptTree, int images);
    ~PlacedTree();
    PlacedTree(const PlacedTree&) = delete;
    PlacedTree& operator=(const PlacedTree&) = delete;

    bool placed() const { return _placed; }

private:
    QString _home;
    QString _keptTree;
    bool _placed = false;
};

// Starts what the program starts before its first window and waits for the index's first pass;
// the wall seconds it took, or -1 (said on stdout) when it did not finish within the limit.
double startProgramServices(VKAppDelegate& delegate, double limitSeconds);

// Opens the first window as the program does at launch (on the home folder); null when none opened.
VKBrowserWindowController* openFirstWindow(VKAppDelegate& delegate);

// Runs the event loop for the span, as the program does while the user looks at it.
void runEventLoopFor(double seconds);

// Follows every section of a window: which query each took its last reply to, and its last
// complete one (its search done, its counts final).
class SectionReplies : public QObject {
public:
    enum class Reply { Any, Complete };

    explicit SectionReplies(VKBrowserWindowController& window);

    // Every section with a query has taken such a reply to its current query (the toolbar's text
    // search, which shows no counts: any reply), and the wheel holds the results pane's results.
    bool allTook(Reply reply) const;
    // Runs the event loop until allTook, checked as each reply is taken; false after seconds.
    bool waitAllTook(Reply reply, double seconds);
    // The sections still waiting for such a reply, with their counts of replies (for a message).
    QStringList waitingFor(Reply reply) const;

private:
    bool took(VKSectionViewController* controller, Reply reply) const;

    VKBrowserWindowController& _window;
    QHash<VKSectionViewController*, QString> _shownQuery;
    QHash<VKSectionViewController*, QString> _answeredQuery;
};

} // namespace BenchWindow
