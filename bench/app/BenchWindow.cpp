/*
 * Brings the program up inside the benchmark's process and tells when a window's sections have
 * caught up with their queries. The pieces build on each other: a tree under the home, the
 * delegate's launch waited on until the index is ready, a window, then SectionReplies over that
 * window. SectionReplies notes for each controller the query that was current when a reply came,
 * and its checks compare that note with the query the section has now, so a changed query makes
 * older replies count for nothing.
 */
#include "BenchWindow.h"

#include "mdindex/BenchTree.h"
#include "support/BenchUsage.h"
#include "support/BenchWait.h"

#include "app/VKAppDelegate.h"
#include "app/VKBrowserWindowController.h"
#include "results/VKResultsSectionViewController.h"
#include "search/ZBMasterQuery.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"
#include "wheel/ZBCAController.h"
#include "xelvar/Xelvar.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace BenchWindow {

namespace {

// Tags as the browser writes them, so the tag cloud and the tag search read the same tags.
void tagEveryTenthImage(const QString& root)
{
    const QStringList words{u"Red"_qs, u"Trip"_qs, u"Beach"_qs, u"Family"_qs, u"Caf\u00e9"_qs, u"Snow"_qs, u"Cat"_qs};
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    // File 20 in the iterator's order gets words[6] and words[3], Cat and Family. QDirIterator
    // does not sort, so which files are tagged depends on the file system.
    for (int n = 0; files.hasNext(); ++n) {
        const QString path = files.next();
        if (n % 10 == 0)
            Xelvar::setUserTags(QStringList{words[n % words.size()], words[(n / 7 + 1) % words.size()]}, path);
    }
}

QString treeRoot(const QString& home)
{
    return home + QStringLiteral("/Pictures/tree");
}

} // namespace

PlacedTree::PlacedTree(const QString& home, const QString& keptTree, int images)
    : _home(home)
    , _keptTree(keptTree)
{
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    BenchTree::Shape shape;
    shape.files = images;
    shape.images = images;
    shape.richEvery = 4;
    const double start = wallSeconds();
    // Asked before placeAt, which moves or makes the tree and so changes the answer.
    const bool kept = !keptTree.isEmpty() && QDir(keptTree).exists();
    _placed = BenchTree::placeAt(treeRoot(home), keptTree, shape, tagEveryTenthImage);
    if (_placed)
        std::printf("tree: %d images %s in %.1f s\n", images, kept ? "moved in" : "generated", wallSeconds() - start);
}

PlacedTree::~PlacedTree()
{
    if (_placed)
        BenchTree::putBack(treeRoot(_home), _keptTree);
}

double startProgramServices(VKAppDelegate& delegate, double limitSeconds)
{
    // The clock starts before the launch call, so work done inside that call counts in the result,
    // while the limit covers only the wait after it.
    const double start = wallSeconds();
    delegate.applicationWillFinishLaunching();
    if (!waitUntil([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); }, limitSeconds)) {
        std::printf("the index did not finish its first pass within %.0f s\n", limitSeconds);
        return -1;
    }
    return wallSeconds() - start;
}

VKBrowserWindowController* openFirstWindow(VKAppDelegate& delegate)
{
    // The new window is told by its absence from this snapshot; windows already open and new
    // top-level widgets of other kinds are passed over.
    const QWidgetList before = QApplication::topLevelWidgets();
    delegate.newBrowserAction();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<VKBrowserWindowController*>(widget); window && !before.contains(widget))
            return window;
    }
    return nullptr;
}

void runEventLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

// Only the controllers the window has now are connected, and replies taken earlier leave no
// record, so build this before the replies to be waited for can arrive. The connections end with
// this object.
SectionReplies::SectionReplies(VKBrowserWindowController& window)
    : _window(window)
{
    for (VKSectionViewController* controller : window.viewControllers()) {
        // A section shown in the window has its final counts once its search is done; the
        // toolbar's text search, which shows no counts (a hidden controller), with any reply.
        connect(controller, &VKSectionViewController::sectionDictionaryUpdated, this, [this, controller] {
            const QString query = controller->section()->sectionURLStringWithFilter();
            _shownQuery.insert(controller, query);
            // A partial reply moves only _shownQuery on; _answeredQuery keeps the last finished
            // query until a search is done again.
            if (controller->section()->searchDone() || controller->isHidden())
                _answeredQuery.insert(controller, query);
        });
    }
}

bool SectionReplies::took(VKSectionViewController* controller, Reply reply) const
{
    const VKSection& section = *controller->section();
    if (section.sectionURLString().isEmpty())
        return true;
    const QHash<VKSectionViewController*, QString>& taken = reply == Reply::Complete ? _answeredQuery : _shownQuery;
    if (taken.value(controller) != section.sectionURLStringWithFilter())
        return false;
    if (controller != _window.resultsSectionViewController())
        return true;
    // The wheel takes the reply's results as the pane takes the reply.
    const VKResultsSectionViewController& results = *_window.resultsSectionViewController();
    // With 12 results and none showing in the wheel the section still counts as waiting; with no
    // results the wheel has nothing to take.
    return results.numberOfResults() == 0 || results.caController()->numResultsShowing() > 0;
}

bool SectionReplies::allTook(Reply reply) const
{
    const QList<VKSectionViewController*>& controllers = _window.viewControllers();
    return std::all_of(controllers.begin(), controllers.end(),
                       [this, reply](VKSectionViewController* controller) { return took(controller, reply); });
}

QStringList SectionReplies::waitingFor(Reply reply) const
{
    QStringList names;
    for (VKSectionViewController* controller : _window.viewControllers()) {
        const VKSection& section = *controller->section();
        if (!took(controller, reply))
            names.append(QStringLiteral("%1 (replies %2 complete, %3 partial, last %4)")
                             .arg(section.sectionName())
                             .arg(section.completeDictionaryCount())
                             .arg(section.partialDictionaryCount())
                             .arg(section.searchDone() ? "done" : "not done"));
    }
    return names;
}

bool SectionReplies::waitAllTook(Reply reply, double seconds)
{
    // When the replies are already in, no further signal may come, and the loop would sit out the
    // whole limit.
    if (allTook(reply))
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(int(seconds * 1000.0));
    QList<QMetaObject::Connection> connections;
    for (VKSectionViewController* controller : _window.viewControllers()) {
        // Called after the constructor's connection has recorded the reply.
        connections.append(connect(controller, &VKSectionViewController::sectionDictionaryUpdated, &loop, [&] {
            if (allTook(reply))
                loop.quit();
        }));
    }
    loop.exec();
    // The lambdas refer to locals of this call, so none may outlive it.
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    // Asked afresh, because the loop ends the same way for the last reply and for the time limit.
    return allTook(reply);
}

} // namespace BenchWindow
