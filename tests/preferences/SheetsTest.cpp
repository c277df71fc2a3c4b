/*
 * Runs the preference sheets for file type groups and search folders without a user, and checks
 * what they leave in the group manager and the stored preferences. A test opens a sheet on one
 * shared window, finds it among the window's children, and ends it by calling its action or
 * rejecting it; some tests skip the file chooser and hand chosen paths straight to the function
 * that runs when it ends. The group manager is a singleton that outlives each test, so the fixture
 * makes it read its groups again before and after.
 */
#include "PreferencesTestSupport.h"

#include "filetypes/ZBFileType.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "locations/ZBSearchFolders.h"
#include "platform/strings/StringTables.h"
#include "preferences/VKAddSearchFolderSheet.h"
#include "preferences/VKFileTypeGroupEditor.h"
#include "preferences/VKPreferencesController.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using PreferencesTest::home;

namespace {

struct Sheets : PreferencesTest::Fixture {
    QWidget window;
    // Built while the fixture is constructed, before SetUp runs, so this is just a path; SetUp
    // makes the directory and fills it.
    QString photos = home() + "/Kinds";

    void SetUp() override
    {
        PreferencesTest::Fixture::SetUp();
        window.resize(600, 400);
        window.show();
        // openSheetOn counts visible sheets only, so the window must be on screen first. A fatal
        // failure inside SetUp makes googletest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QDir().mkpath(photos);
        // The first three files hold just the opening bytes of their format. The last has no
        // extension and repeats one byte, so neither its name nor its content gives a type.
        VoskTest::writeFile(photos + "/a.jpg", "\xFF\xD8\xFF\xE0");
        VoskTest::writeFile(photos + "/b.png", "\x89PNG\r\n\x1A\n");
        VoskTest::writeFile(photos + "/c.pdf", "%PDF-1.4\n");
        VoskTest::writeFile(photos + "/mystery", QByteArray(64, '\x07'));
        ZBFileTypeGroupManager::instance().readFileTypesPlist();
    }

    void TearDown() override
    {
        // Sheets still open belong to window, a member destroyed after TearDown has returned.
        // Deleting them here means none is left when the base fixture tears down.
        for (QWidget* sheet : window.findChildren<QDialog*>())
            delete sheet;
        if (VKPreferencesController::hasInstance())
            delete VKPreferencesController::singleInstance();
        PreferencesTest::Fixture::TearDown();
        // Comes after the base teardown, so the manager takes up what is stored then instead of
        // the groups this test left in memory.
        ZBFileTypeGroupManager::instance().readFileTypesPlist();
    }

    // Returns the first visible sheet of the given type directly under parent, or null if there is
    // none. Sheets that have ended but still exist are passed over because they are hidden. A
    // sheet that is not window-modal is reported as a failure but still returned.
    template <typename Sheet>
    Sheet* openSheetOn(QWidget& parent) const
    {
        const QList<Sheet*> sheets = parent.findChildren<Sheet*>(QString(), Qt::FindDirectChildrenOnly);
        for (Sheet* sheet : sheets) {
            if (sheet->isVisible()) {
                EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
                return sheet;
            }
        }
        return nullptr;
    }
};

TEST_F(Sheets, TheGroupEditorChangesTheGroupOnlyOnOK)
{
    auto group = std::make_shared<ZBFileTypeGroup>(true, "Pictures", false);
    group->setUtiArray({"public.jpeg"});
    // Stays empty until the callback runs, so comparing it with false also fails when the callback
    // was not called at all.
    std::optional<bool> ended;

    auto* editor = VKFileTypeGroupEditor::editFileTypeGroup(&window, group, [&](bool ok) { ended = ok; });
    EXPECT_EQ(openSheetOn<VKFileTypeGroupEditor>(window), editor);
    EXPECT_EQ(editor->groupTitleForEditing(), "Pictures");
    editor->setGroupTitleForEditing("Photos");
    // The group already has public.jpeg, so a.jpg adds nothing and b.png appends public.png,
    // whatever the order of the files.
    editor->addFileTypesFromFiles({photos + "/b.png", photos + "/a.jpg"});
    EXPECT_EQ(editor->groupUtiArrayForEditing(), (QStringList{"public.jpeg", "public.png"})) << "each type once";
    editor->groupEditorCancelAction();
    EXPECT_EQ(ended, false);
    EXPECT_EQ(group->displayName(), "Pictures");
    EXPECT_EQ(group->utiArray(), QStringList{"public.jpeg"});

    int announced = 0;
    const int token = ZBFileTypeGroupManager::instance().addObserver([&] { ++announced; });
    // The second round starts from the untouched group. ended still holds false from the cancel,
    // so finding true later proves that this editor called back.
    editor = VKFileTypeGroupEditor::editFileTypeGroup(&window, group, [&](bool ok) { ended = ok; });
    editor->titleField()->setText("Photos");
    editor->addFileTypesFromFiles({photos + "/b.png"});
    // The rows are now public.jpeg and public.png; deleting row 0 leaves public.png alone.
    editor->typesTable()->selectRow(0);
    QTest::keyClick(editor->typesTable(), Qt::Key_Delete);
    editor->groupEditorOKAction();
    // The observer refers to the local counter, so it must be gone before the test returns.
    ZBFileTypeGroupManager::instance().removeObserver(token);
    EXPECT_EQ(ended, true);
    EXPECT_EQ(group->displayName(), "Photos");
    EXPECT_EQ(group->utiArray(), QStringList{"public.png"});
    EXPECT_GT(announced, 0);
}

TEST_F(Sheets, ANewGroupIsMadeFromTheTypesOfChosenFiles)
{
    ZBFileTypeGroupManager& manager = ZBFileTypeGroupManager::instance();
    const qsizetype before = manager.fileTypeGroupsArray().size();

    QFileDialog* chooser = VKFileTypeGroupEditor::addFileTypeGroupAction(&window);
    EXPECT_EQ(openSheetOn<QFileDialog>(window), chooser);
    chooser->reject();
    EXPECT_EQ(manager.fileTypeGroupsArray().size(), before) << "cancelled: no group";

    std::optional<bool> ended;
    // Takes the place of an accepted chooser. The types follow the order of the paths, and the
    // group is in the manager before the editor opens on it.
    VKFileTypeGroupEditor::addFileTypeSheetDidEnd(&window, QDialog::Accepted, {photos + "/a.jpg", photos + "/c.pdf"},
                                                  [&](bool ok) { ended = ok; });
    const ZBFileTypeGroupList groups = manager.fileTypeGroupsArray();
    ASSERT_EQ(groups.size(), before + 1);
    const ZBFileTypeGroupRef made = groups.last();
    EXPECT_EQ(made->utiArray(), (QStringList{"public.jpeg", "com.adobe.pdf"}));
    EXPECT_EQ(made->displayName(), ZBFileType::displayNameForUTI("com.adobe.pdf")) << "named after the last type";
    EXPECT_TRUE(made->isEnabled());
    EXPECT_FALSE(made->isBuiltIn());

    auto* editor = openSheetOn<VKFileTypeGroupEditor>(window);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->group(), made) << "opened in the editor";
    editor->groupEditorOKAction();
    EXPECT_EQ(ended, true);

    // Reading again replaces what is in memory with what was stored, so the group is looked up by
    // name and not by the old position.
    manager.readFileTypesPlist();
    EXPECT_GE(manager.indexOfFileTypeGroupWithDisplayName(made->displayName()), 0) << "kept for the next launch";
}

TEST_F(Sheets, FilesOfNoKnownTypeAreLeftOutWithAnAlert)
{
    EXPECT_EQ(VKFileTypeGroupEditor::utisFromPaths({photos + "/a.jpg", photos + "/mystery"}, &window),
              QStringList{"public.jpeg"});
    auto* alert = openSheetOn<QMessageBox>(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), StringTables::localizedString("ZBNoFileTypeFound", "ServerStrings"));
    alert->accept();

    const qsizetype before = ZBFileTypeGroupManager::instance().fileTypeGroupsArray().size();
    std::optional<bool> ended;
    // With no usable type left there is nothing to edit: the callback gets false at once and no
    // group is added.
    VKFileTypeGroupEditor::addFileTypeSheetDidEnd(&window, QDialog::Accepted, {photos + "/mystery"},
                                                  [&](bool ok) { ended = ok; });
    EXPECT_EQ(ended, false);
    EXPECT_EQ(ZBFileTypeGroupManager::instance().fileTypeGroupsArray().size(), before) << "a group without types";
}

TEST_F(Sheets, SearchFoldersAreAddedExceptOnNetworkVolumes)
{
    store("ZBSearchFolders", QStringList{"/", "~"});
    // The placeholder shows that rejecting really calls back, with an empty list.
    QStringList heard{"nothing yet"};
    QFileDialog* chooser = VKAddSearchFolderSheet::addSearchFolderAction(&window, [&](const QStringList& added) { heard = added; });
    EXPECT_EQ(openSheetOn<QFileDialog>(window), chooser);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    chooser->reject();
    EXPECT_EQ(heard, QStringList());
    EXPECT_EQ(stored("ZBSearchFolders"), (QStringList{"/", "~"}));

    const QStringList added = VKAddSearchFolderSheet::addSearchFolderSheetDidEnd(
        QDialog::Accepted, {home() + "/Pictures/Trips", remote + "/Shared", home() + "/Pictures/Family"});
    EXPECT_EQ(added, (QStringList{home() + "/Pictures/Trips", home() + "/Pictures/Family"}));
    // The return value keeps the chosen order and full paths, while the stored list has Family
    // before Trips and the home directory shortened to a tilde.
    EXPECT_EQ(stored("ZBSearchFolders"), (QStringList{"/", "~", "~/Pictures/Family", "~/Pictures/Trips"}));
    EXPECT_TRUE(ZBSearchFolders::instance().userSearchFolders().contains(home() + "/Pictures/Trips"));

    chooser = VKAddSearchFolderSheet::addSearchFolderAction(&window, [&](const QStringList& folders) { heard = folders; });
    chooser->setDirectory(remote + "/Shared");
    PreferencesTest::acceptChooser(chooser);
    EXPECT_EQ(heard, QStringList()) << "a folder on a network volume is refused";
    EXPECT_EQ(stored("ZBSearchFolders").size(), 4);
}

TEST_F(Sheets, TheFolderSheetOpensTheIndexPrivacySettings)
{
    QFileDialog* chooser = VKAddSearchFolderSheet::addSearchFolderAction(&window);
    auto* privacy = chooser->findChild<QPushButton*>("openIndexPreferences");
    ASSERT_TRUE(privacy);
    // The chooser stays open while the controller appears on its Advanced pane; TearDown deletes
    // the controller.
    privacy->click();
    ASSERT_TRUE(VKPreferencesController::hasInstance());
    EXPECT_EQ(VKPreferencesController::singleInstance()->selectedPane(), VKPreferencesController::Pane::Advanced);
    chooser->reject();
}

} // namespace
