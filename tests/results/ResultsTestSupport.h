#pragma once

// What the results tests share: a browser window that records what the pane asks of it, a
// desktop that records what would be handed over, and a results pane of a search controller over
// a transport the test answers by hand.

#include "additions/NSColorRusksAdditions.h"
#include "clientimages/VKImageCache.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/plist/PropertyList.h"
#include "results/ResultsDesktop.h"
#include "results/VKResultItem.h"
#include "results/VKResultsSectionViewController.h"
#include "results/VKResultsView.h"
#include "results/VKResultsWindow.h"
#include "searchclient/SearchClientTestSupport.h"
#include "searchclient/VKSearchController.h"
#include "searchclient/VKSection.h"
#include "wheel/ZBCAController.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace ResultsTest {

class RecordingWindow : public VKResultsWindow {
public:
    VKSearchController* controller = nullptr;
    QStringList calls;
    bool fullscreen = false;
    bool infoFields = false;

    VKSearchController* searchController() const override { return controller; }
    bool isFullscreen() const override { return fullscreen; }
    void fullscreenAction() override { calls << "fullscreen"; }
    void exitFullscreenAction() override { calls << "exitFullscreen"; }
    void toggleFiltersAndSelectionsViewAction() override { calls << "toggleFilters"; }
    void openImageAction() override { calls << "openImage"; }
    void showPathStatus(const QString& path) override { calls << "path " + path; }
    void makeResultsFirstResponder() override { calls << "firstResponder"; }
    void constrainToLocation(const QString& folder) override { calls << "location " + folder; }
    void constrainToFolderAction(const QString& folder) override { calls << "folder " + folder; }
    bool showInfoFields() const override { return infoFields; }
    void setShowInfoFields(bool show) override { infoFields = show; }
    void selectionsViewAction() override { calls << "selectionsView"; }
    void searchForImagesSimilarlyColouredToItemsWithPaths(const QStringList& paths, bool genius, bool global) override
    {
        calls << QStringLiteral("colours %1 %2 %3").arg(paths.join(',')).arg(genius).arg(global);
    }
    void actOnPasteboard() override { calls << "paste"; }
    void editTagsForFilePaths(const QStringList& paths) override { calls << "editTags " + paths.join(','); }
    void tagEditorEditFiles(const QStringList& paths) override { calls << "editFiles " + paths.join(','); }
};

// Records what would go to the desktop, and answers as told.
class RecordingDesktop : public ResultsDesktop {
public:
    RecordingDesktop() { ResultsDesktop::install(this); }
    ~RecordingDesktop() override { ResultsDesktop::install(nullptr); }
    QStringList calls;
    bool openFile(const QString& path) override { calls << "open " + path; return true; }
    bool openFileWith(const QString& path, const QString& app) override { calls << "openWith " + app + " " + path; return true; }
    void reveal(const QString& path) override { calls << "reveal " + path; }
    void showProperties(const QString& path) override { calls << "properties " + path; }
    bool mails = true;
    void mailFile(const QString& path, std::function<void(bool)> ended) override
    {
        calls << "mail " + path;
        ended(mails);
    }
    bool openURL(const QUrl& url) override { calls << "url " + url.toString(); return true; }
    bool moveToTrash(const QString& path) override { calls << "trash " + path; return true; }
};

// A result reply item as the server writes one.
inline QVariantMap replyItem(const QString& path, const QStringList& tags = {}, QSize size = QSize(400, 300))
{
    QVariantMap item{{"path", path}, {"title", path.section('/', -1)}, {"iURL", "di/doc"}, {"iconURL", "image"},
                     {"width", size.width()}, {"height", size.height()}};
    if (!tags.isEmpty())
        item.insert("tags", tags);
    return item;
}

// A results reply of items first..first+count-1 of total, for the search state.
inline QVariantMap resultsReply(const QString& state, int first, int count, int total, bool done = true)
{
    QVariantList items;
    for (int i = first; i < first + count; ++i)
        items << replyItem(QStringLiteral("/photos/%1.jpg").arg(i));
    return QVariantMap{{"searchURL", state},
                       {"firstDoc", QString::number(first)},
                       {"numberOfResults", total},
                       {"searchdone", done},
                       {"sectionSummary", "all photos"},
                       {"mainCategoryID", "zbdoc"},
                       {"categoriesList", QVariantList{QVariantMap{{"ID", "zbdoc"}, {"items", items}}}}};
}

// The defaults the application registers that the pane reads.
inline void registerResultsDefaults()
{
    // What an earlier test set gives way to the registered values.
    for (const char* key : {"VKConfirmSingleMoveToTrash", "VKConfirmMultipleMoveToTrash", "VKConfirmExclusions",
                            "VKImageApplications", "VKResultsBackgroundColour"})
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
    UserDefaults::standardUserDefaults().registerDefaults(QVariantMap{
        {"VKResultsBackgroundColour", zbUserDefaultsDataForColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))},
        {"VKResultsHeight", 210.0},
        {"VKConfirmExclusions", true},
        {"VKConfirmSingleMoveToTrash", true},
        {"VKConfirmMultipleMoveToTrash", true},
        {"VKShowTagsIndicator", true},
        {"VKImageApplications", QStringList()},
    });
}

// A results pane registered with a search controller over a transport answered by hand, whose
// image cache asks the same transport.
class ResultsPaneFixture : public SearchClientTest::SearchClientFixture {
protected:
    RecordingWindow window;
    std::unique_ptr<VKResultsSectionViewController> pane;

    void SetUp() override
    {
        registerResultsDefaults();
        // Room for every thumbnail the wheel asks for beside the results queries.
        queue = RequestTest::ManualTransport::make(queueClock, 1000);
        controller = std::make_unique<VKSearchController>(
            VKSearchController::Servers{queue, VKImageCache::initWithServer(queue)}, nullptr, [this] { return now; });
        window.controller = controller.get();
        pane = std::make_unique<VKResultsSectionViewController>(&window, nullptr, 1440);
        pane->resize(1440, 500);
        pane->show();
        pane->caController()->rootLayer()->layoutIfNeeded();
        controller->addSection(pane->sectionRef());
    }
    void TearDown() override
    {
        pane.reset();
        controller->windowWillClose();
    }

    ZBCAController* wheel() const { return pane->caController(); }
};

} // namespace ResultsTest
