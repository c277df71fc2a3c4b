#include "app/VKBrowserWindowController.h"

#include "app/VKAppDelegate.h"
#include "app/VKServerManager.h"
#include "chooser/VKLaunchController.h"
#include "controls/VKPathBar.h"
#include "documents/DocumentsFixture.h"
#include "results/VKResultsSectionViewController.h"
#include "search/SearchStateFixture.h"
#include "searchclient/VKSection.h"
#include "searchclient/VKSectionViewController.h"
#include "server/ServerTestSupport.h"
#include "wheel/ZBCAController.h"
#include "platform/defaults/UserDefaults.h"
#include "support/Pictures.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The whole browser window, offscreen, over real photographs in the test home and the real index,
// server, queue and transport: the first state shows every image, a tag clicked narrows the wheel
// and the other sections, back restores the first state, and a tag written to a file shows up.
// Each step is saved as a picture for a person to look at.

namespace {

using namespace DocumentsTest;

constexpr int kPhotos = 12;

QString photo(int number)
{
    return homePath(QStringLiteral("Window/photo %1.jpg").arg(number, 2, 10, QLatin1Char('0')));
}

VKSectionViewController* sectionNamed(const VKBrowserWindowController& window, const QString& name)
{
    for (VKSectionViewController* controller : window.viewControllers()) {
        if (controller->section()->sectionName() == name)
            return controller;
    }
    return nullptr;
}

QVariantMap itemTitled(const VKSection& section, const QString& title)
{
    for (const QVariant& item : section.itemArray()) {
        if (item.toMap().value("title").toString() == title)
            return item.toMap();
    }
    return {};
}

// The wheel fills its slots and thumbnails arrive over a few frames: the picture waits until its
// slot updates rest, which they do only after some passes with nothing left to show.
void savePicture(VKBrowserWindowController& window, const QString& name)
{
    const ZBCAController* wheel = window.resultsSectionViewController()->caController();
    waitFor([&] { return wheel->slotUpdatesResting(); });
    EXPECT_TRUE(VoskTest::savePictures(window, QStringLiteral(VOSK_WINDOW_PICTURES), name));
}

class BrowserWindow : public SearchStateTest {
protected:
    // The window stores the results pane's height as the user leaves it; other tests read the
    // registered one.
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey("VKResultsHeight");
        SearchStateTest::TearDown();
    }

    static void SetUpTestSuite()
    {
        for (int i = 0; i < kPhotos; ++i) {
            QDir().mkpath(QFileInfo(photo(i)).path());
            ASSERT_TRUE(VoskTest::landscapePhoto(i).save(photo(i), "JPEG", 85));
        }
        for (int i : {1, 4, 7, 10})
            ASSERT_FALSE(Xelvar::setUserTags(QStringList{"beach"}, photo(i)).has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"hills"}, photo(2)).has_value());
        ASSERT_FALSE(Xelvar::setRating(4, photo(4)).has_value());
        ASSERT_TRUE(ServerTest::startServer(photo(kPhotos - 1)));
    }
};

TEST_F(BrowserWindow, FirstStateTagClickBackAndATagWrittenWhileOpen)
{
    // The application's defaults (the results' background among them) are registered by its delegate.
    if (!gAppDelegate)
        new VKAppDelegate;   // one per process, never freed
    VKServerManager servers;
    auto* window = new VKBrowserWindowController(servers.serversForWindow(false), nullptr, 1280);
    window->resize(1280, 900);
    window->createViewControllersWithURL(ServerTest::folderArg("Window"));
    window->show();
    VKResultsSectionViewController* results = window->resultsSectionViewController();
    VKSectionViewController* tags = sectionNamed(*window, "tagsList");
    ASSERT_TRUE(results && tags);
    EXPECT_EQ(window->viewControllers().size(), 8);

    ASSERT_TRUE(waitFor([&] { return results->numberOfResults() == kPhotos && !itemTitled(*tags->section(), "beach").isEmpty(); }))
        << results->numberOfResults();
    EXPECT_TRUE(waitFor([&] { return results->caController()->numResultsShowing() == kPhotos; }));
    savePicture(*window, "window-first-state");

    // A selected result shows in the selections panel, which takes the filters' place.
    ZBCAController* wheel = results->caController();
    wheel->setSelections({wheel->resultsArray().at(1)}, true);
    window->selectionsViewAction();
    EXPECT_TRUE(window->selectionsView()->isVisible());
    EXPECT_FALSE(window->filtersScrollView()->isVisible());
    window->setPathControl();
    EXPECT_EQ(window->pathControl()->path(), wheel->resultsArray().at(1)->filePath());
    savePicture(*window, "window-selection");
    // With applications offered for images, opening the selected one offers them over the panel:
    // those stored by id (as the default is at first start) and by path, not those gone.
    const QString installed = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/";
    const QString painter = VoskTest::homeFolder() + "/.tools/Painter.desktop"; // a folder the index skips
    for (const QString& path : {installed + "org.example.Viewer.desktop", painter}) {
        QDir().mkpath(QFileInfo(path).path());
        VoskTest::writeFile(path, "[Desktop Entry]\nType=Application\nName=" + QFileInfo(path).completeBaseName().toUtf8()
                                      + "\nExec=true %f\n");
    }
    UserDefaults::standardUserDefaults().setObject(
        QStringList{"org.example.Viewer.desktop", "org.example.Gone.desktop", "~/.tools/Painter.desktop"}, "VKImageApplications");
    window->openImageAction();
    EXPECT_TRUE(VKLaunchController::singleInstance().isShown());
    EXPECT_EQ(VKLaunchController::singleInstance().applicationsArray(),
              (QStringList{installed + "org.example.Viewer.desktop", painter}));
    savePicture(*window, "window-open-with");
    VKLaunchController::singleInstance().orderOut();
    UserDefaults::standardUserDefaults().removeObjectForKey("VKImageApplications");

    // The tag editor opens on the selected file, as a panel of the window's own.
    window->editTagsForSelectedFilesAction();
    ASSERT_NE(window->tagEditorWindow(), nullptr);
    EXPECT_TRUE(window->tagEditorWindow()->isVisible());
    EXPECT_EQ(window->tagEditorWindow()->parentWidget(), window);
    window->tagEditorWindow()->close();

    using Action = VKBrowserWindowController::Action;
    EXPECT_TRUE(window->validateAction(Action::OpenImage));
    EXPECT_TRUE(window->validateAction(Action::VoskMatch));
    wheel->setSelections({}, true);
    EXPECT_FALSE(window->validateAction(Action::OpenImage));
    window->filtersViewAction();

    // Full screen with nothing selected selects the result in front first; a second time leaves.
    window->fullscreenAction();
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_EQ(wheel->numberOfSelections(), 1);
    window->fullscreenAction();
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_EQ(window->selectionsView()->parentWidget(), window->topViewContainer());
    wheel->setSelections({}, true);
    window->filtersViewAction();

    // The folders section's reply names the folder up; at the default folder ("~") Home is off.
    EXPECT_TRUE(window->validateAction(Action::ParentFolder));
    EXPECT_TRUE(window->validateAction(Action::Home));

    tags->itemClicked(itemTitled(*tags->section(), "beach"));
    ASSERT_TRUE(waitFor([&] { return results->numberOfResults() == 4; })) << results->numberOfResults();
    EXPECT_TRUE(waitFor([&] { return itemTitled(*tags->section(), "hills").isEmpty(); }))
        << "the other tags are narrowed to the tagged images";
    savePicture(*window, "window-tag-clicked");

    window->backAction();
    ASSERT_TRUE(waitFor([&] { return results->numberOfResults() == kPhotos; }));

    // Typing a name in the toolbar's search field narrows by text once the typing pauses.
    QTest::keyClicks(window->spotlightSearchField(), "photo 03");
    ASSERT_TRUE(waitFor([&] { return results->numberOfResults() == 1; })) << results->numberOfResults();
    savePicture(*window, "window-text-search");
    window->backAction();
    ASSERT_TRUE(waitFor([&] { return results->numberOfResults() == kPhotos; }));

    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"harbour"}, photo(3)).has_value());
    EXPECT_TRUE(waitFor([&] { return !itemTitled(*tags->section(), "harbour").isEmpty(); }, std::chrono::seconds(30)));
    savePicture(*window, "window-tag-written");

    window->close();
    EXPECT_FALSE(window->isPathBarTimerRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
