// The actions on the selected results: menus and their validation, opening with its question,
// the trash with its questions and their suppression, the clipboard, the tag editor's moves.

#include "ResultsTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/StandardFolders.h"
#include "xelvar/Xelvar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>

namespace {

using namespace ResultsTest;

// Runs the pane's actions on a loaded search and reads their effects from the call lists of a
// recording desktop and a recording window. A test picks results with select(), calls the action
// directly and compares the recorded strings, so both wording and order of the calls count. Where
// an action asks first, its message box is found among the pane's children and answered before the
// effect is checked. Tests that touch files swap the thirty loaded results for items over images
// made in the test home.
const QString kActionsState = QStringLiteral("con=%2Fphotos&uti=tree_public.image&");

class ResultsActionsTest : public ResultsPaneFixture {
protected:
    // The calls list grows through a test, so a step that counts calls either clears it first or
    // expects everything gathered so far. Setting mails to false makes mailing fail.
    RecordingDesktop desktop;

    // The base must have built the pane and controller first. The state is set before the answer
    // because the section's query string depends on it. All 30 of 30 results are loaded, so index
    // 29 is the end of the search and not just of a page.
    void SetUp() override
    {
        ResultsPaneFixture::SetUp();
        controller->setSearchStateURL(kActionsState, true);
        answer(pane->section()->sectionURLString(), resultsReply(kActionsState, 0, 30, 30));
        ASSERT_EQ(wheel()->numResultsShowing(), 30);
    }
    void TearDown() override
    {
        // A question left open by a test goes before the base takes down the pane it belongs to.
        // findChildren returns a list of its own, so deleting a box does not disturb the loop.
        for (QMessageBox* box : pane->findChildren<QMessageBox*>())
            delete box;
        ResultsPaneFixture::TearDown();
    }

    // The index counts within the loaded results; it equals the place in the search here because
    // the page starts at 0. It must lie below the loaded count.
    VKResultItemPtr result(int index) const { return resultItems(wheel()->resultsArray()).at(index); }
    void select(int first, int count)
    {
        // The new list replaces the old selection: select(10, 6) leaves exactly results 10 to 15
        // selected, and a count of 0 passes an empty list, which leaves nothing selected.
        QList<ZBCAImagePtr> items;
        for (int i = first; i < first + count; ++i)
            items << result(i);
        wheel()->setSelections(items, true);
    }
    QMessageBox* question() const
    {
        const auto boxes = pane->findChildren<QMessageBox*>();
        // Null means "not exactly one box", so an answered box has to be gone before the next
        // question is looked for.
        return boxes.size() == 1 ? boxes.first() : nullptr;
    }
    // Answers the open question with its default button, the suppression box ticked or not.
    void accept(bool suppress = false)
    {
        QMessageBox* box = question();
        ASSERT_TRUE(box);
        // The box is ticked before the click, since the click ends the question and the choice is
        // read with it.
        if (suppress)
            box->checkBox()->setChecked(true);
        box->defaultButton()->click();
        // No event loop runs between the steps of a test, so a box waiting for deferred deletion
        // would stay a child of the pane and be counted by question(). This carries out the
        // deletion at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList titles(const QMenu* menu)
    {
        QStringList list;
        // Separators keep a place in the list, so the indexes in an expected list are also those
        // of menu->actions().
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return list;
    }
};

// The action is found by object name, and the number of selected results decides. Reading down the
// columns: printing needs at least one, mailing exactly one, file info takes five but not six, and
// the two vosk actions work with nothing selected but stop between nine and ten.
TEST_F(ResultsActionsTest, ValidationBySelectionSize)
{
    const char* actions[] = {"printSelectedAction", "mailSelectedAction", "paletteMatchAction",
                             "getFinderInfoForSelectedAction", "voskMatchConstrainedAction", "voskMatchGlobalAction",
                             "openSelectedWithOtherAction", "excludeSelectedItemsLocationButConfirmFirstAction"};
    // The sizes sit on both sides of the limits, 5 with 6 and 9 with 10, so a limit shifted by one
    // fails a row.
    const struct {
        int selected;
        QList<bool> enabled;   // in the order of actions
    } cases[] = {
        {0, {false, false, false, false, true, true, false, false}},
        {1, {true, true, true, true, true, true, true, true}},
        {5, {true, false, false, true, true, true, true, false}},
        {6, {true, false, false, false, true, true, true, false}},
        {9, {true, false, false, false, true, true, true, false}},
        {10, {true, false, false, false, false, true, true, false}},
    };
    for (const auto& c : cases) {
        select(0, c.selected);
        for (int i = 0; i < int(std::size(actions)); ++i) {
            QAction action;
            action.setObjectName(QString::fromLatin1(actions[i]));
            EXPECT_EQ(pane->validateMenuItem(&action), c.enabled.at(i)) << actions[i] << " with " << c.selected;
        }
    }
    select(3, 1);
    QAction exclude;
    exclude.setObjectName("excludeSelectedItemsLocationAction");
    // Validation also rewrites the text of this item, so the call is made for its side effect and
    // the result is ignored. Result 3 is /photos/3.jpg, hence the folder name in the quotes.
    pane->validateMenuItem(&exclude);
    EXPECT_EQ(exclude.text(), "Exclude \"photos\"");
}

TEST_F(ResultsActionsTest, SixOrMoreAskFirstAndOpenWhatWasSelectedWhenAsked)
{
    // Five is the largest selection opened without a question, and it gives one desktop call for
    // each file.
    select(0, 5);
    pane->openSelectedExternallyAction();
    EXPECT_FALSE(question());
    EXPECT_EQ(desktop.calls.size(), 5);

    desktop.calls.clear();
    select(10, 6);
    pane->openSelectedExternallyAction();
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->text(), "Open 6 images?");
    EXPECT_TRUE(desktop.calls.isEmpty());
    select(20, 1);   // auto-select moves on meanwhile
    accept();
    // Six calls from 10.jpg to 15.jpg show that the files were fixed when the question was put.
    // Had the selection been read on acceptance, there would be a single call for 20.jpg.
    EXPECT_EQ(desktop.calls.size(), 6);
    EXPECT_EQ(desktop.calls.first(), "open /photos/10.jpg");
    EXPECT_EQ(desktop.calls.last(), "open /photos/15.jpg");
}

TEST_F(ResultsActionsTest, TrashAsksByCountAndSuppressionTurnsOffOnlyThatQuestion)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    // Files that exist: the trash takes only those.
    QList<ZBCAImagePtr> files;
    for (int i = 0; i < 3; ++i) {
        const QString path = DocumentsTest::homePath(QStringLiteral("TrashActions/%1.png").arg(i));
        DocumentsTest::makeImage(path);
        files << VKResultItem::create(replyItem(path), pane->sectionRef());
    }
    // The three files become the whole result, so select(0, n) now picks files that exist on disk.
    wheel()->newResults(files, 0, 3);
    // launched() keeps earlier requests, so the number returned is a running total and a caller
    // has to compare it with the one taken before its step.
    const auto refreshes = [&] {
        const QStringList urls = launched().filter("cmd=refreshSearch");
        // Answered, so that the next refresh is a request of its own.
        if (!urls.isEmpty())
            answer(urls.last(), QVariantMap{});
        return urls.size();
    };
    // Each switch governs its own count: two files with just the single question on go without
    // asking, and so does one file with just the multiple question on. The last row has both on
    // and still asks nothing, because nothing is selected.
    const struct {
        const char* what;
        bool confirmSingle, confirmMultiple;
        int selected;
        bool asks;
    } cases[] = {
        {"one, asked", true, true, 1, true},
        {"two, asked", true, true, 2, true},
        {"two with only the single question on", true, false, 2, false},
        {"one with only the multiple question on", false, true, 1, false},
        {"none: nothing at all", true, true, 0, false},
    };
    for (const auto& c : cases) {
        defaults.setBool(c.confirmSingle, "VKConfirmSingleMoveToTrash");
        defaults.setBool(c.confirmMultiple, "VKConfirmMultipleMoveToTrash");
        select(0, c.selected);
        desktop.calls.clear();
        // Taken before the action, as this call also answers the refresh left by the previous row.
        const qsizetype refreshesBefore = refreshes();
        pane->trashSelectionsButConfirmFirstAction();
        EXPECT_EQ(question() != nullptr, c.asks) << c.what;
        if (c.asks)
            accept();
        // The same number of files must go whether or not a question came first; with none
        // selected this expects no trash call and no refresh.
        EXPECT_EQ(desktop.calls.filter("trash ").size(), c.selected) << c.what;
        EXPECT_EQ(refreshes() > refreshesBefore, c.selected > 0) << "the search runs again, " << c.what;
    }

    // Both switches start on, so the one found off afterwards can only have been turned off by the
    // ticked box.
    defaults.setBool(true, "VKConfirmSingleMoveToTrash");
    defaults.setBool(true, "VKConfirmMultipleMoveToTrash");
    select(0, 1);
    pane->trashSelectionsButConfirmFirstAction();
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->text(), "Move \"0.png\" to the trash?");
    accept(true);
    EXPECT_FALSE(defaults.boolForKey("VKConfirmSingleMoveToTrash"));
    EXPECT_TRUE(defaults.boolForKey("VKConfirmMultipleMoveToTrash"));

    // Cancelled: nothing moves.
    select(0, 3);
    // The single question is off by now, but three files fall under the multiple one, which is
    // still on and therefore asks.
    desktop.calls.clear();
    pane->trashSelectionsButConfirmFirstAction();
    ASSERT_TRUE(question());
    // The cancelling button is taken to be the one that is not the default, which avoids relying
    // on its label. The loop stops right after the click because the question is then closed.
    for (QAbstractButton* button : question()->buttons()) {
        if (button != question()->defaultButton()) {
            button->click();
            break;
        }
    }
    EXPECT_TRUE(desktop.calls.isEmpty());
}

TEST_F(ResultsActionsTest, OpenWithListsTheDefaultFirstThenTheListedByTitle)
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    QDir().mkpath(applications);
    // Writes a minimal application entry for PNG files and returns its full path. The file is
    // closed when the lambda returns, so the text is on disk before the menu is built.
    const auto entry = [&](const QString& id, const QString& name) {
        QFile file(applications + "/" + id);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // arg() replaces %1 and leaves %f alone, as a place marker needs a digit; %f stays for the
        // entry's own use.
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %f\nMimeType=image/png;\n").arg(name).toUtf8());
        return file.fileName();
    };
    const QString standard = entry("vosk-test-default.desktop", "Default Viewer");
    const QString zeta = entry("vosk-test-zeta.desktop", "zeta 10");
    const QString alpha = entry("vosk-test-alpha.desktop", "Alpha 9");
    const QString nine = entry("vosk-test-nine.desktop", "zeta 9");
    const QString lens = entry("vosk-test-lens.desktop", "Lens");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile mimeapps(config + "/mimeapps.list");
    ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
    mimeapps.write("[Default Applications]\nimage/png=vosk-test-default.desktop;\n");
    // Closed here so that the default application can be read from disk while the menu is built.
    mimeapps.close();
    // The stored list mixes the forms an application can take: a path with "~", full paths, the
    // default itself, a program that is no desktop entry, an id, and an id without a file. The
    // last of these and the plain program yield no menu item, and the default is not listed twice.
    UserDefaults::standardUserDefaults().setObject(
        QStringList{StandardFolders::abbreviateWithTilde(zeta), alpha, standard, nine, "/usr/bin/gimp",
                    "vosk-test-lens.desktop", "vosk-test-gone.desktop"},
        "VKImageApplications");

    const QString image = DocumentsTest::homePath("OpenWith/sea.png");
    DocumentsTest::makeImage(image);
    const auto item = VKResultItem::create(replyItem(image), pane->sectionRef());
    std::unique_ptr<QMenu> menu(pane->setupOpenWithMenuForDocument(item));
    // Numbers within titles compare by value: "zeta 9" comes before "zeta 10", which a plain text
    // comparison would turn round.
    EXPECT_EQ(titles(menu.get()), (QStringList{"Open with Default Viewer", "---", "Alpha 9", "Lens", "zeta 9", "zeta 10",
                                               "---", "Other Application…"}));

    // A listed path written with "~", and an application listed by its id (as the default is
    // stored at first start), open the application they name.
    wheel()->setSelections({item}, true);
    // Separators count as actions: 0 is the default, 1 a separator, 2 "Alpha 9", 3 "Lens", 4 "zeta
    // 9" and 5 "zeta 10".
    menu->actions().at(5)->trigger();
    menu->actions().at(3)->trigger();
    EXPECT_EQ(desktop.calls, (QStringList{"openWith " + zeta + " " + image, "openWith " + lens + " " + image}));
    // The setting and the default file outlive the fixture, so they are removed before another
    // test can build a menu from them.
    UserDefaults::standardUserDefaults().removeObjectForKey("VKImageApplications");
    QFile::remove(config + "/mimeapps.list");
}

TEST_F(ResultsActionsTest, ContextMenuSelectsItsResultAndListsItsFoldersFromTheRoot)
{
    // Turned on first, so that finding it off below shows a change.
    wheel()->setAutoSelect(true);
    select(2, 3);
    std::unique_ptr<QMenu> menu(pane->menuForDocument(result(3)));
    EXPECT_EQ(wheel()->currentSelectionPaths().size(), 3) << "a selected result keeps the selection";
    // Result 7 lies outside the selected 2 to 4, so the menu takes it as the whole selection, and
    // auto-select must be off so that the choice stays put.
    menu.reset(pane->menuForDocument(result(7)));
    EXPECT_EQ(wheel()->currentSelectionPaths(), QStringList{"/photos/7.jpg"});
    EXPECT_FALSE(wheel()->isAutoSelect());
    EXPECT_FALSE(pane->menuForDocument(nullptr));

    // This item is not in the wheel; its path alone supplies the folder menu, which runs from the
    // root to the containing folder and leaves out the file name.
    const auto deep = VKResultItem::create(replyItem("/photos/trip/day one/a.jpg"), pane->sectionRef());
    std::unique_ptr<QMenu> folders(pane->constrainToMenuForDocument(deep));
    EXPECT_EQ(titles(folders.get()), (QStringList{"/", "photos", "trip", "day one"}));
    // Index 2 is "trip". The call must carry the path down to that folder, /photos/trip, and not
    // the item's own folder below it.
    folders->actions().at(2)->trigger();
    EXPECT_EQ(window.calls.last(), "folder /photos/trip");
}

TEST_F(ResultsActionsTest, CopyPutsFileNamesAndForOneResultItsPath)
{
    select(4, 1);
    pane->copy();
    const QMimeData* one = QApplication::clipboard()->mimeData();
    EXPECT_EQ(one->urls(), QList<QUrl>{QUrl::fromLocalFile("/photos/4.jpg")});
    EXPECT_EQ(one->data("text/plain"), "/photos/4.jpg");
    // Kept as a copy because the next copy() replaces the clipboard's data, after which the
    // pointer held in one must not be used.
    const QStringList oneFormats = one->formats();
    select(4, 2);
    pane->copy();
    const QMimeData* two = QApplication::clipboard()->mimeData();
    EXPECT_EQ(two->urls().size(), 2);
    EXPECT_FALSE(two->formats().contains("text/plain")) << "file names only";
    EXPECT_TRUE(oneFormats.contains("text/plain"));
}

TEST_F(ResultsActionsTest, ColourSearchesMailAndTheTagEditorsMoves)
{
    select(1, 2);
    // With two results selected, these four calls leave just two window records and no desktop
    // call. The records differ in their last figure, so the order of the calls matters.
    pane->paletteMatchAction();
    pane->voskMatchGlobalAction();
    pane->voskMatchConstrainedAction();
    pane->mailSelectedAction();
    EXPECT_EQ(window.calls, (QStringList{"colours /photos/1.jpg,/photos/2.jpg 1 1", "colours /photos/1.jpg,/photos/2.jpg 1 0"}));
    EXPECT_TRUE(desktop.calls.isEmpty()) << "mail takes exactly one file";
    select(1, 1);
    pane->mailSelectedAction();
    EXPECT_EQ(desktop.calls, QStringList{"mail /photos/1.jpg"});
    EXPECT_FALSE(question()) << "mailed: nothing to tell";
    // No mail program took it: the user is told, not left believing it went.
    desktop.mails = false;
    pane->mailSelectedAction();
    QMessageBox* told = question();
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text(), "\"1.jpg\" could not be mailed");
    // Deleted without an answer, so that no box is left in the pane for the steps that follow.
    delete told;

    window.calls.clear();
    EXPECT_TRUE(pane->tagEditorMoveToAnotherDocumentUsingKey(kNextFunctionKey));
    // The expected names are read after the move, so this checks that the editor is handed
    // whatever has become selected.
    EXPECT_EQ(window.calls, QStringList{"editFiles " + wheel()->currentSelectionPaths().join(',')});
    // Index 29 is the last of the 30 loaded results, so there is nowhere to go: the method returns
    // false, the window hears nothing and the selection stays.
    select(29, 1);
    window.calls.clear();
    EXPECT_FALSE(pane->tagEditorMoveToAnotherDocumentUsingKey(kNextFunctionKey)) << "the last loaded result";
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_EQ(wheel()->currentSelectionPaths(), QStringList{"/photos/29.jpg"});
}

TEST_F(ResultsActionsTest, WrittenTagsAreReadAgainBySelectedResults)
{
    const QString path = DocumentsTest::homePath("Written/tagged.png");
    DocumentsTest::makeImage(path);
    const auto item = VKResultItem::create(replyItem(path, {"before"}), pane->sectionRef());
    wheel()->newResults({item}, 0, 1);
    wheel()->setSelections({item}, true);
    // The tags are written straight to the file, so the item still holds "before" until it is told
    // to read again. An empty return value means the write succeeded.
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"after", "Now"}, path).has_value());
    int redraws = 0;
    // The observer refers to a local counter, so it is removed by its token before the test ends.
    const int token = NotificationCenter::defaultCenter().addObserver("ZBNotificationSelectionDataChanged", {},
                                                                      [&](const Notification&) { ++redraws; });
    // No event loop runs between this and the checks, so the tags must be read again and the
    // redraw announced before the post returns.
    NotificationCenter::defaultCenter().postNotification("documentsChangingTags", QStringList{path});
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(item->userTags(), (QStringList{"after", "Now"}));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(VKResultsSectionViewController::commonUserTags({item}, true), (QStringList{"after", "Now"}));
}

} // namespace
