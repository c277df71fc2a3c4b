// Pictures of each preferences pane and of both sheets, in light and dark palettes at 1x and 2x,
// saved under the build folder (pictures/preferences) for a person to look at.

#include "PreferencesTestSupport.h"

#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/secrets/SecretStore.h"
#include "preferences/VKAddSearchFolderSheet.h"
#include "preferences/VKFileTypeGroupEditor.h"
#include "preferences/VKNetworkServerChoice.h"
#include "preferences/VKPreferencesController.h"
#include "support/Pictures.h"
#include "webrequests/ZBWebRequestServices.h"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

using PreferencesPictures = PreferencesTest::Fixture;

// Away from every control before the windows show, so that none is drawn as hovered.
void movePointerAway()
{
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
}

// A picture that cannot be saved fails the test under its name, but does not stop the ones after
// it.
void savePictures(QWidget& widget, const char* name)
{
    EXPECT_TRUE(VoskTest::savePictures(widget, QStringLiteral(VOSK_PREFERENCES_PICTURES), QString::fromLatin1(name))) << name;
}

TEST_F(PreferencesPictures, EachPane)
{
    // The defaults are filled before the window is opened, so that the panes have content from
    // their first picture.
    store("ZBHomeFolder", "~/Pictures/Trips");
    // One entry by id, one by path and one whose file does not exist, so the table is pictured
    // with installed and missing applications together.
    store("VKImageApplications", QStringList{"org.example.Viewer.desktop", "~/Apps/Painter.desktop", "~/Apps/Gone.desktop"});
    store("VKIndexExclusions", QStringList{"~/Pictures/Family", "~/Documents/Scans"});
    // Two servers on the network, one chosen with its password, and no keyring in the session.
    VKNetworkServerChoice::setSharedStoreForTesting(SecretStore::inMemory());
    // The shared services outlive this test, so the servers added here have to be taken out again
    // at its end.
    ZBWebRequestServices& network = ZBWebRequestServices::shared();
    // Builds the same record each time for a name, so that the removal below can name the service
    // that was added.
    const auto server = [](const char* name) {
        return DnsSdResolved{{QString::fromLatin1(name), QStringLiteral("_breloserver._tcp"), QStringLiteral("local")},
                             QStringLiteral("nas.local"), {QHostAddress(QStringLiteral("192.168.1.20"))}, 7070};
    };
    network.addService(server("Photo Studio"));
    network.addService(server("Attic NAS"));
    VKNetworkServerChoice::shared().choose(QStringLiteral("Photo Studio"), QStringLiteral("not shown"));
    movePointerAway();
    // The window deletes itself after closing; the QPointer turns null then, which is what the
    // wait below looks for.
    QPointer<VKPreferencesController> window = VKPreferencesController::showPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const struct {
        VKPreferencesController::Pane pane;
        const char* name;
    } panes[] = {{VKPreferencesController::Pane::General, "general"},
                 {VKPreferencesController::Pane::ImageApplications, "image-applications"},
                 {VKPreferencesController::Pane::Advanced, "advanced"}};
    for (const auto& pane : panes) {
        // With the window already open this only switches its pane, so all three pictures come
        // from one window.
        VKPreferencesController::showPreferences(pane.pane);
        savePictures(*window, pane.name);
    }
    window->close();
    // Deletion needs the event loop to run, so the test waits for it before taking away the
    // servers the window was showing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    network.didRemoveService(server("Photo Studio").service);
    network.didRemoveService(server("Attic NAS").service);
    // Written by choose() above. The fixture's TearDown does not cover this key, so it is removed
    // here to keep the choice out of later tests.
    UserDefaults::standardUserDefaults().removeObjectForKey(VKNetworkServerChoice::kChosenServerKey);
}

TEST_F(PreferencesPictures, TheSheets)
{
    movePointerAway();
    // A plain window for the sheets to open on; the preferences window itself is not needed here.
    QWidget window;
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto group = std::make_shared<ZBFileTypeGroup>(true, "Camera pictures", false);
    group->setUtiArray({"public.jpeg", "public.png", "tree_public.image", "com.adobe.photoshop-image"});
    VKFileTypeGroupEditor* editor = VKFileTypeGroupEditor::editFileTypeGroup(&window, group);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    savePictures(*editor, "group-editor");
    // Ends the first sheet before the second opens on the same window.
    editor->groupEditorCancelAction();

    QFileDialog* folders = VKAddSearchFolderSheet::addSearchFolderAction(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(folders));
    // A fixed size, so the picture does not depend on the size the chooser would pick for itself.
    folders->resize(640, 420);
    savePictures(*folders, "add-search-folder");
    folders->reject();
}

} // namespace
