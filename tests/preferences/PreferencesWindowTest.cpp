/*
 * Drives the preferences window through its actions, widgets and sheets, and checks what reaches
 * the user defaults, the index and the rebuild hook. The PreferencesWindow fixture opens the
 * window over the base fixture's home and mount table, and records rebuild requests instead of
 * carrying them out. An action that asks something opens a sheet and returns at once, so a test
 * fetches the sheet with openSheet(), answers it and then looks at the result. Where several files
 * are chosen together, the tests hand the list straight to the method that handles the end of the
 * sheet.
 */
#include "PreferencesTestSupport.h"

#include "fileurls/zibUtils.h"
#include "platform/mdindex/index/MDIndex.h"
#include "preferences/VKImageApplicationsModel.h"
#include "platform/strings/StringTables.h"
#include "preferences/VKPreferencesController.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using PreferencesTest::home;
using Pane = VKPreferencesController::Pane;

namespace {

struct PreferencesWindow : PreferencesTest::Fixture {
    // Turns null when the window is deleted, which may happen in the middle of a test that closes
    // it.
    QPointer<VKPreferencesController> window;
    // The volumes a rebuild was asked for, in order; empty as long as nothing was confirmed.
    QStringList rebuilt;

    void SetUp() override
    {
        // First, because the window opened below must find the test's mount table and folders in
        // place.
        PreferencesTest::Fixture::SetUp();
        // The hook captures this fixture, so it must not stay set once the fixture is gone;
        // TearDown clears it.
        zibUtils::setIndexRebuilder([this](const QString& volume) { rebuilt.append(volume); });
        window = VKPreferencesController::showPreferences();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override
    {
        // Already null when the test closed the window itself.
        if (window)
            window->close();
        // There is one window per process. Waiting until it is gone gives the next test a new one
        // and keeps this one from seeing the defaults being removed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        zibUtils::setIndexRebuilder({});
        PreferencesTest::Fixture::TearDown();
    }

    // Gives null when no sheet is open or it is of another type, so callers assert on the result
    // before using it. A sheet must also block its own window only, not the whole application.
    template <typename Sheet>
    Sheet* openSheet() const
    {
        auto* sheet = qobject_cast<Sheet*>(window->openSheet());
        EXPECT_TRUE(sheet && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal);
        return sheet;
    }

    // Finds a button by its localized text, looked up from the key, so the tests do not depend on
    // the wording. Gives null when no button matches.
    QPushButton* alertButton(QMessageBox* alert, const char* key) const
    {
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == StringTables::localizedString(QString::fromLatin1(key)))
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }
};

TEST_F(PreferencesWindow, OneWindowThatOpensOnTheAskedPane)
{
    EXPECT_TRUE(VKPreferencesController::hasInstance());
    EXPECT_EQ(window->selectedPane(), Pane::General);
    // Asking again while the window is open returns the same window, moved to the asked pane.
    EXPECT_EQ(VKPreferencesController::showPreferences(Pane::Advanced), window.data());
    EXPECT_EQ(window->selectedPane(), Pane::Advanced);
    EXPECT_TRUE(window->toolbarItem(Pane::Advanced)->isChecked());
    EXPECT_FALSE(window->toolbarItem(Pane::General)->isChecked());

    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(VKPreferencesController::hasInstance());
    // Read after the window is gone: the last pane must have been stored by then, under its
    // toolbar identifier.
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("ZBPrefSelectedPanel"), "VKToolbarPrefAdvanced");
}

TEST_F(PreferencesWindow, SwitchingPanesKeepsTheTopEdgeAndFitsThePane)
{
    window->move(140, 260);
    const QRect general = window->frameGeometry();
    // Confirms that the window really went where it was asked to go; the comparisons below mean
    // nothing otherwise.
    ASSERT_EQ(general.top(), 260);
    window->toolbarItem(Pane::ImageApplications)->trigger();
    const QRect applications = window->frameGeometry();
    EXPECT_EQ(window->selectedPane(), Pane::ImageApplications);
    EXPECT_GT(applications.height(), general.height()) << "the applications pane is the taller";
    window->generalAction();
    const QRect back = window->frameGeometry();
    for (const QRect& frame : {applications, back}) {
        EXPECT_EQ(frame.top(), general.top());
        EXPECT_EQ(frame.left(), general.left());
    }
    EXPECT_EQ(back.height(), general.height()) << "the short pane gives the height back";
}

TEST_F(PreferencesWindow, TheDefaultFolderChangesOnlyWhenAFolderIsChosen)
{
    // Changed behind the open window's back: the field must show the new value without the window
    // being reopened.
    store("ZBHomeFolder", "~/Pictures");
    EXPECT_EQ(window->defaultFolderField()->text(), "~/Pictures");

    window->setHomeLocationAction();
    auto* chooser = openSheet<QFileDialog>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), home() + "/Pictures") << "starts in the default folder";
    chooser->reject();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("ZBHomeFolder"), "~/Pictures");

    window->setHomeLocationAction();
    chooser = openSheet<QFileDialog>();
    ASSERT_TRUE(chooser);
    // No file is selected, so accepting takes the folder the chooser stands in.
    chooser->setDirectory(home() + "/Pictures/Trips");
    PreferencesTest::acceptChooser(chooser);
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("ZBHomeFolder"), home() + "/Pictures/Trips");
    // The default holds the full path, while the field shortens the home part to ~ for display.
    EXPECT_EQ(window->defaultFolderField()->text(), "~/Pictures/Trips");
}

TEST_F(PreferencesWindow, TheIndexIsRebuiltOnlyWhenConfirmed)
{
    window->advancedAction();
    window->rebuildSpotlightIndexAfterConfirmingAction();
    auto* alert = openSheet<QMessageBox>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    QPushButton* cancel = alertButton(alert, "VKCancel");
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_TRUE(rebuilt.isEmpty());

    window->rebuildSpotlightIndexAfterConfirmingAction();
    alert = openSheet<QMessageBox>();
    ASSERT_TRUE(alert);
    // Return would confirm, since the default button is the rebuilding one; Escape has to cancel
    // all the same.
    EXPECT_EQ(alert->defaultButton(), alertButton(alert, "VKConfirmRebuildSpotlightIndexOK"));
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(rebuilt.isEmpty()) << "Escape cancels";

    window->rebuildSpotlightIndexAfterConfirmingAction();
    alert = openSheet<QMessageBox>();
    ASSERT_TRUE(alert);
    alert->defaultButton()->click();
    // The fixture's mount table lists an ext4 volume at / and an nfs4 one inside the home, so one
    // request is expected.
    EXPECT_EQ(rebuilt, QStringList{"/"}) << "every local volume; the network one is left alone";
}

TEST_F(PreferencesWindow, ThePrivacyListReachesTheIndex)
{
    window->advancedAction();
    window->addExcludedFolderAction();
    auto* chooser = openSheet<QFileDialog>();
    ASSERT_TRUE(chooser);
    chooser->reject();
    EXPECT_TRUE(stored("VKIndexExclusions").isEmpty());

    // Two folders at once, then one of them again: the repeated folder must not be listed twice,
    // so two rows remain.
    window->addExcludedFolderSheetDidEnd(QDialog::Accepted, {home() + "/Pictures/Family", home() + "/Pictures/Trips"});
    window->addExcludedFolderSheetDidEnd(QDialog::Accepted, {home() + "/Pictures/Family"});
    EXPECT_EQ(stored("VKIndexExclusions"), (QStringList{"~/Pictures/Family", "~/Pictures/Trips"}));
    EXPECT_EQ(MDIndex::shared().exclusions(), (QStringList{home() + "/Pictures/Family", home() + "/Pictures/Trips"}))
        << "the index is told the folders in full";
    // Exclusion covers what lies inside a folder, not just the folder's own path.
    EXPECT_TRUE(MDIndex::shared().isExcluded(home() + "/Pictures/Family/a.jpg"));
    ASSERT_EQ(window->excludedFoldersList()->model()->rowCount(), 2);

    // Removal acts on the current row; row 0 is Family, so Trips is what stays.
    window->excludedFoldersList()->setCurrentIndex(window->excludedFoldersList()->model()->index(0, 0));
    window->removeExcludedFolderAction();
    EXPECT_EQ(stored("VKIndexExclusions"), QStringList{"~/Pictures/Trips"});
    EXPECT_EQ(MDIndex::shared().exclusions(), QStringList{home() + "/Pictures/Trips"});
    // The index must drop the exclusion as well, or the folder would stay hidden after leaving the
    // list.
    EXPECT_FALSE(MDIndex::shared().isExcluded(home() + "/Pictures/Family/a.jpg"));
}

TEST_F(PreferencesWindow, ApplicationsAreChosenAndRemovedFromTheTable)
{
    store("VKImageApplications", QStringList{"org.example.Viewer.desktop"});
    window->imageApplicationsAction();
    window->addImageApplicationAction();
    auto* chooser = openSheet<QFileDialog>();
    ASSERT_TRUE(chooser);
    chooser->reject();
    EXPECT_EQ(stored("VKImageApplications"), QStringList{"org.example.Viewer.desktop"});

    window->addImageApplicationAction();
    chooser = openSheet<QFileDialog>();
    ASSERT_TRUE(chooser);
    chooser->setDirectory(apps);
    chooser->selectFile(apps + "/Painter.desktop");
    PreferencesTest::acceptChooser(chooser);
    EXPECT_EQ(stored("VKImageApplications"), (QStringList{"org.example.Viewer.desktop", "~/Apps/Painter.desktop"}));

    // The text file is passed over and Sketch is still added, which makes three rows rather than
    // four.
    window->addImageApplicationSheetDidEnd(QDialog::Accepted, {apps + "/Sketch.desktop", apps + "/notes.txt"});
    ZBEditableTableView* table = window->imageApplicationsTable();
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(2, 0).data().toString(), "Sketch");

    table->setFocus();
    // Row 0 is the Viewer, listed by id; the Delete key takes it out of the stored list and leaves
    // the order of the others.
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(stored("VKImageApplications"), (QStringList{"~/Apps/Painter.desktop", "~/Apps/Sketch.desktop"}));
}

} // namespace
