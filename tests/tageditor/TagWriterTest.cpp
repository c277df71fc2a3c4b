// The writer: its guards by file count, what it posts and in which order, recent tag groups, the
// failure report, stopping, a write started inside another, full attribute room, and what other
// programs read back.

#include "TagEditorTestSupport.h"

#include "tageditor/QWTagEditorController.h"

#include "controls/QWProgressController.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

namespace {

using TagEditorTest::NotificationRecorder;
using TagEditorTest::openAlerts;
using TagWriterTest = TagEditorTest::TagEditorFixture;

const QStringList kOld{QStringLiteral("Old")};
const QStringList kNew{QStringLiteral("Sea"), QStringLiteral("Sun")};

// Paths with no file behind them, for cases that must not get as far as writing or that need
// nothing but names.
QStringList fakePaths(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/nonexistent/tagwriter/%1.png").arg(i));
    return paths;
}

// Returns the last sheet found when the window has several, and null when it has none.
QWProgressController* progressSheetOf(QWidget& window)
{
    const QList<QWProgressController*> sheets = window.findChildren<QWProgressController*>();
    return sheets.isEmpty() ? nullptr : sheets.last();
}

TEST_F(TagWriterTest, FileCountDecidesBetweenWritingAskingAndRefusing)
{
    // The counts sit on both sides of each limit: up to 10 files are written without a progress
    // sheet, 11 to 20 with one, 21 to 4000 only after a question, and 4001 is refused.
    const struct {
        int files;
        bool asks;
        bool refuses;
        bool progress;
    } rows[] = {{10, false, false, false}, {11, false, false, true}, {20, false, false, true},
                {21, true, false, false},  {4000, true, false, false}, {4001, false, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.files);
        QMainWindow window;
        // Files are made only where the writer writes at once; the asked and refused counts never reach them.
        const bool writes = !row.asks && !row.refuses;
        const QStringList paths = writes ? makeImages(row.files, QStringLiteral("count%1").arg(row.files)) : fakePaths(row.files);
        NotificationRecorder recorder;
        bool sheetWhileWriting = false;
        // The sheet is looked for while the notification is being posted, because it may be gone
        // once the call has returned.
        recorder.onPost = [&](const auto&) { sheetWhileWriting = progressSheetOf(window) != nullptr; };

        QWTagEditorController::replaceOriginalTagsConfirmWhenChangingManyFiles({}, kNew, paths, std::nullopt, true, nullptr, &window);

        EXPECT_EQ(openAlerts(QStringLiteral("QWEditTagsManyDocuments")).size(), row.asks ? 1 : 0);
        const QList<QMessageBox*> refusals = openAlerts(QStringLiteral("QWRefuseToEditTagsManyDocuments"));
        ASSERT_EQ(refusals.size(), row.refuses ? 1 : 0);
        if (row.refuses) {
            EXPECT_TRUE(refusals.first()->informativeText().contains(QStringLiteral("at most 4000")))
                << refusals.first()->informativeText().toStdString();
        }
        // For the counts that ask or refuse, the list must be empty: nothing may be announced
        // while the question is still open.
        EXPECT_EQ(recorder.names(), writes ? QStringList{QStringLiteral("documentsChangingTags")} : QStringList());
        EXPECT_EQ(sheetWhileWriting, row.progress);
        if (writes) {
            EXPECT_EQ(tagsOf(paths.last()), kNew);
        }
        // Removes this row's alerts so that the next row counts only its own. The two lists hold
        // different object names, so no box is deleted twice.
        for (QMessageBox* box : openAlerts(QStringLiteral("QWEditTagsManyDocuments")) + refusals)
            delete box;
    }
}

TEST_F(TagWriterTest, ConfirmedWriteRunsOnlyWithTheDefaultButton)
{
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        QMainWindow window;
        // 21 is the smallest count that brings up the question. Both rounds share one folder, so
        // the prefix keeps the files of the refused round apart from those of the accepted one.
        const QStringList paths = makeImages(21, accept ? QStringLiteral("yes") : QStringLiteral("no"));
        NotificationRecorder recorder;
        QWTagEditorController::replaceOriginalTagsConfirmWhenChangingManyFiles({}, kNew, paths, 2.0, true, nullptr, &window);
        const QList<QMessageBox*> boxes = openAlerts(QStringLiteral("QWEditTagsManyDocuments"));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(recorder.names().isEmpty()) << "nothing is written before the answer";
        QMessageBox* box = boxes.first();
        // Button 0 confirms and button 1 declines.
        box->buttons().at(accept ? 0 : 1)->click();
        // The answer is handled through the event loop, so the test waits for the alert to go
        // before it reads the files.
        QTRY_VERIFY(openAlerts(QStringLiteral("QWEditTagsManyDocuments")).isEmpty());
        // After a refusal the new files are as they were made, without tags and with a rating of
        // 0.
        EXPECT_EQ(tagsOf(paths.first()), accept ? kNew : QStringList());
        EXPECT_EQ(Xelvar::getRating(paths.last()), accept ? 2.0 : 0.0);
    }
}

TEST_F(TagWriterTest, RatingIsAnnouncedBeforeTagsAndOnlyWhatWasWrittenIsAnnounced)
{
    // No rating given (nullopt) means that the rating is left alone. When both are written, the
    // rating's notification must come first.
    const struct {
        const char* name;
        QStringList oldTags;
        QStringList newTags;
        std::optional<double> rating;
        QStringList posted;
    } rows[] = {
        {"both", kOld, kNew, 4.0, {QStringLiteral("documentsChangingRatings"), QStringLiteral("documentsChangingTags")}},
        {"rating only", kOld, kOld, 4.0, {QStringLiteral("documentsChangingRatings")}},
        {"tags only", kOld, kNew, std::nullopt, {QStringLiteral("documentsChangingTags")}},
        {"equal tags", kOld, kOld, std::nullopt, {}},
        {"both lists empty", {}, {}, std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = makeImage(QString::fromLatin1(row.name) + QStringLiteral(".png"));
        // Every file carries Old, even in the row that passes two empty lists. The writer compares
        // the lists it is given and not the file's own tags, so that row writes nothing and Old
        // has to survive.
        ASSERT_FALSE(Xelvar::setUserTags(kOld, path));
        // Writing equal tags again would not show in the tags themselves, so the time stored
        // beside them is compared as well.
        const QByteArray stampBefore = ExtendedAttributes::get(path, Xelvar::xelvarTimeKey(kMDItemXVUserTags)).value;
        // Earlier rows leave a group behind, which would spoil the check that a row without
        // changes remembers none.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("recentTagGroups"));
        NotificationRecorder recorder;

        QWTagEditorController::replaceOriginalTags(row.oldTags, row.newTags, {path}, row.rating, nullptr, nullptr);

        EXPECT_EQ(recorder.names(), row.posted);
        for (const auto& posted : recorder.posted)
            EXPECT_EQ(posted.paths, QStringList{path});
        if (row.posted.isEmpty()) {
            EXPECT_EQ(ExtendedAttributes::get(path, Xelvar::xelvarTimeKey(kMDItemXVUserTags)).value, stampBefore)
                << "nothing is written at all";
            EXPECT_TRUE(UserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("recentTagGroups")).isEmpty());
        }
        EXPECT_EQ(tagsOf(path), row.posted.contains(QStringLiteral("documentsChangingTags")) ? kNew : kOld);
        // A row that gives no rating expects 0, as the file was never rated.
        EXPECT_EQ(Xelvar::getRating(path), row.rating.value_or(0.0));
    }
}

TEST_F(TagWriterTest, RecentGroupsKeepOneEntryPerListAndDropTheOldest)
{
    // The times are passed in, so the order of the groups does not depend on how fast the test
    // runs.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QWTagEditorController::addNewTagsToRecentGroups(kNew, start);
    QWTagEditorController::addNewTagsToRecentGroups(kNew, start.addSecs(60));
    QVariantMap groups = UserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("recentTagGroups"));
    // The key is the list joined with commas, so adding the same list twice leaves one entry that
    // carries the later date.
    ASSERT_EQ(groups.keys(), QStringList{QStringLiteral("Sea,Sun")});
    const QVariantMap group = groups.value(QStringLiteral("Sea,Sun")).toMap();
    EXPECT_EQ(group.value(QStringLiteral("date")).toDateTime(), start.addSecs(60)) << "the date is renewed";
    EXPECT_EQ(group.value(QStringLiteral("tags")).toStringList(), kNew);

    // Six more lists, the first of them written earliest of all: the seventh entry pushes it out.
    QWTagEditorController::addNewTagsToRecentGroups({QStringLiteral("oldest")}, start.addSecs(-100));
    // Sea,Sun, oldest and t0 to t4 make seven groups, one more than the six kept. The entry dated
    // 100 seconds before start goes, although Sea,Sun was added before it: the date decides, not
    // the order of adding.
    for (int i = 0; i < 5; ++i)
        QWTagEditorController::addNewTagsToRecentGroups({QStringLiteral("t%1").arg(i)}, start.addSecs(100 + i));
    groups = UserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("recentTagGroups"));
    EXPECT_EQ(groups.size(), 6);
    EXPECT_FALSE(groups.contains(QStringLiteral("oldest")));
    EXPECT_TRUE(groups.contains(QStringLiteral("Sea,Sun")));

    // The lower limit takes effect at the next addition, which may drop several groups at once. Of
    // the seven then present, newest (start + 1000) and t4 (start + 104) have the latest dates and
    // stay.
    UserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("maxTagGroupsToRemember"));
    QWTagEditorController::addNewTagsToRecentGroups({QStringLiteral("newest")}, start.addSecs(1000));
    groups = UserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("recentTagGroups"));
    EXPECT_EQ(groups.keys(), (QStringList{QStringLiteral("newest"), QStringLiteral("t4")}));
}

TEST_F(TagWriterTest, FailureReportNamesTenFilesAndCountsTheRestOnlyWhenMoreThanOneIsLeft)
{
    const QStringList all = fakePaths(30);
    // With 11 failures the eleventh name takes the line that "and 1 more" would need, so all are
    // named. With 12, ten names are followed by "and 2 more"; with 30, by "and 20 more".
    const struct {
        int failed;
        int namedLines;
        QString lastLine;
    } rows[] = {{11, 11, QStringLiteral("10.png")}, {12, 10, QStringLiteral("and 2 more")}, {30, 10, QStringLiteral("and 20 more")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failed);
        const auto [title, message] = QWTagEditorController::failureReportTexts(all.mid(0, row.failed), all);
        // The first line introduces the list and is cut off, leaving the names and perhaps the
        // closing count.
        const QStringList lines = message.split(QLatin1Char('\n')).mid(1);
        // For 12 failures this is 10 names and one closing line, 11 in all; for 11 failures it is
        // just the 11 names.
        EXPECT_EQ(lines.size(), row.namedLines + (row.lastLine.startsWith(QLatin1String("and")) ? 1 : 0));
        EXPECT_EQ(lines.first(), QStringLiteral("0.png"));
        EXPECT_EQ(lines.last(), row.lastLine);
        // The title changes when the failed files are all the files there were, here 30 of 30.
        EXPECT_EQ(title, row.failed == 30 ? QStringLiteral("None of the 30 images could be tagged")
                                          : QStringLiteral("%1 images could not be tagged").arg(row.failed));
    }
    // A name holding a placeholder is shown as it is.
    const auto [title, message] = QWTagEditorController::failureReportTexts({QStringLiteral("/x/%2 %3.png")}, {QStringLiteral("/x/%2 %3.png")});
    // If the texts were filled in by chained arg() calls, a later one could replace the %2 inside
    // the name. The title also shows the name without its folder.
    EXPECT_EQ(title, QStringLiteral("The tags of %2 %3.png could not be changed"));
}

TEST_F(TagWriterTest, FilesThatCannotBeWrittenAreReportedAndTheOthersStillWritten)
{
    QMainWindow window;
    // The two gone files are never created, so writing to them fails while good.png can be
    // written.
    const QStringList paths{makeImage(QStringLiteral("good.png")), dir.filePath(QStringLiteral("gone-1.png")),
                            dir.filePath(QStringLiteral("gone-2.png"))};
    NotificationRecorder recorder;
    QWTagEditorController::replaceOriginalTags({}, kNew, paths, 3.0, nullptr, &window);
    EXPECT_EQ(tagsOf(paths.first()), kNew);
    const QList<QMessageBox*> reports = openAlerts(QStringLiteral("QWTagsNotSetReport"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first()->text(), QStringLiteral("2 images could not be tagged"));
    EXPECT_TRUE(reports.first()->informativeText().endsWith(QStringLiteral("gone-1.png\ngone-2.png")));
    // One file that could be written is enough for both notifications, even though the other two
    // failed.
    EXPECT_EQ(recorder.names(), (QStringList{QStringLiteral("documentsChangingRatings"), QStringLiteral("documentsChangingTags")}));
}

TEST_F(TagWriterTest, StopMidwayLeavesTheRestAloneAndAnnouncesOnlyTheWrittenFiles)
{
    QMainWindow window;
    // Fifteen files are above the ten written without a sheet, so there is a stop button to press.
    const QStringList paths = makeImages(15);
    NotificationRecorder recorder;
    // The first pump of the sheet presses its stop button.
    QTimer::singleShot(0, &window, [&window] {
        if (QWProgressController* sheet = progressSheetOf(window))
            sheet->cancelButton()->click();
    });
    QWTagEditorController::replaceOriginalTags({}, kNew, paths, std::nullopt, nullptr, &window);

    ASSERT_EQ(recorder.posted.size(), 1u);
    const QStringList announced = recorder.posted.front().paths;
    // At least one file written and at least one left over show that the stop fell in the middle
    // of the run, and not before or after it.
    ASSERT_FALSE(announced.isEmpty());
    ASSERT_LT(announced.size(), paths.size());
    // The announced list must match the disk exactly: each path in it has the new tags, and each
    // path outside it has none.
    for (const QString& path : paths)
        EXPECT_EQ(tagsOf(path), announced.contains(path) ? kNew : QStringList()) << path.toStdString();
    EXPECT_TRUE(openAlerts(QStringLiteral("QWTagsNotSetReport")).isEmpty()) << "stopped files are no failures";
}

// A write started while another one pumps events (a second editor closing, a confirmed sheet)
// used to end the first one's loop through a flag every sheet shared: the first write's files
// after that point stayed unwritten and were announced as written.
TEST_F(TagWriterTest, WriteStartedDuringAnotherWaitsForItAndBothFinish)
{
    QMainWindow window;
    // Twelve files are enough for a progress sheet, and so for the first write to process events
    // and let the timer fire inside it.
    const QStringList outer = makeImages(12, QStringLiteral("outer"));
    const QStringList inner = makeImages(12, QStringLiteral("inner"));
    const QStringList innerTags{QStringLiteral("Inner")};
    NotificationRecorder recorder;
    bool startedInside = false;
    QTimer::singleShot(0, &window, [&] {
        // Read before the second write begins, so true can only come from the first one still
        // running.
        startedInside = QWTagEditorController::isWritingTags();
        QWTagEditorController::replaceOriginalTags({}, innerTags, inner, std::nullopt, nullptr, &window);
    });
    QWTagEditorController::replaceOriginalTags({}, kNew, outer, std::nullopt, nullptr, &window);

    EXPECT_TRUE(startedInside);
    // Checked as soon as the outer call returns, without waiting: by then the write that was put
    // off must be finished too.
    for (const QString& path : outer)
        EXPECT_EQ(tagsOf(path), kNew) << path.toStdString();
    for (const QString& path : inner)
        EXPECT_EQ(tagsOf(path), innerTags) << path.toStdString();
    ASSERT_EQ(recorder.posted.size(), 2u);
    // Two notifications in the order the writes began, each with its full list of files and none
    // of the other's.
    EXPECT_EQ(recorder.posted[0].paths, outer);
    EXPECT_EQ(recorder.posted[1].paths, inner);
    EXPECT_FALSE(QWTagEditorController::isWritingTags());
}

// ext4 keeps one block of attributes per file. Filled up to the last byte, the tag store's own
// keys (same sizes as before) still fit but the desktop's copies do not: the write succeeds
// without them and reports nothing lost.
TEST_F(TagWriterTest, FileWithFullAttributeRoomKeepsTheTagStoreKeysAndReportsNothing)
{
    QMainWindow window;
    const QString path = makeImage(QStringLiteral("full.png"));
    // Old and new tags have the same lengths, so the new values need no more room than the old
    // ones.
    const QStringList before{QStringLiteral("aaaa"), QStringLiteral("bbbb")};
    const QStringList after{QStringLiteral("cccc"), QStringLiteral("dddd")};
    ASSERT_FALSE(Xelvar::setUserTags(before, path));
    ASSERT_FALSE(Xelvar::setRating(3, path));
    // The setup wrote the desktop's copies too. They are removed so that the filler can take their
    // room and the writer would have to find space for them again.
    ASSERT_EQ(ExtendedAttributes::remove(path, kDesktopTagsAttribute), 0);
    ASSERT_EQ(ExtendedAttributes::remove(path, kDesktopRatingAttribute), 0);
    // The largest filler that still fits the attribute block, then small ones for the room left
    // beside it (ext4 keeps small attributes in the inode as well).
    int low = 0;
    int high = 8192;
    while (low < high) {
        // A binary search for the largest value that is accepted. Rounding the middle up keeps it
        // moving: with low 10 and high 11 it tries 11, where rounding down would try 10 for ever.
        const int size = (low + high + 1) / 2;
        if (ExtendedAttributes::set(path, QStringLiteral("filler"), QByteArray(size, 'f')) == 0)
            low = size;
        else
            high = size - 1;
    }
    // No size was refused, so the room cannot be filled this way and the case cannot be tested
    // here.
    if (low == 8192)
        GTEST_SKIP() << "the test home's file system keeps more than 8 KB of attributes per file";
    // The search may end on a refused size, so the largest accepted one is set once more.
    ASSERT_EQ(ExtendedAttributes::set(path, QStringLiteral("filler"), QByteArray(low, 'f')), 0);
    int small = 0;
    // Each size is repeated under new names, f0, f1 and so on, until one is refused, and then a
    // smaller one is tried. The limit of 200 ends the loop where small attributes are not refused.
    for (const int size : {256, 64, 16, 4, 1}) {
        while (small < 200 && ExtendedAttributes::set(path, QStringLiteral("f%1").arg(small), QByteArray(size, 's')) == 0)
            ++small;
    }
    // Makes sure of the starting point: even a rating of one character no longer fits. Without
    // this the test could pass on a file that still had room.
    ASSERT_NE(ExtendedAttributes::set(path, kDesktopRatingAttribute, "8"), 0) << "the room is full";

    QWTagEditorController::replaceOriginalTags(before, after, {path}, 4.0, nullptr, &window);

    EXPECT_EQ(tagsOf(path), after);
    EXPECT_EQ(Xelvar::getRating(path), 4.0);
    // ENODATA means that the attribute does not exist, so the desktop's copy was left out
    // altogether and not cut short.
    EXPECT_EQ(ExtendedAttributes::get(path, kDesktopTagsAttribute).error, ENODATA);
    EXPECT_EQ(ExtendedAttributes::get(path, kDesktopRatingAttribute).error, ENODATA);
    EXPECT_TRUE(openAlerts(QStringLiteral("QWTagsNotSetReport")).isEmpty());
}

// What file managers and indexers read: getfattr sees the desktop's copies of what the writer wrote.
TEST_F(TagWriterTest, DesktopCopiesAreReadBackByGetfattr)
{
    const QString getfattr = QStandardPaths::findExecutable(QStringLiteral("getfattr"));
    if (getfattr.isEmpty())
        GTEST_SKIP() << "getfattr is not installed";
    const QString path = makeImage(QStringLiteral("shared.png"));
    // Gives the bare value, or an empty string when getfattr fails, as it does for an attribute
    // the file lacks.
    const auto read = [&](const char* name) {
        QProcess process;
        process.start(getfattr, {QStringLiteral("--only-values"), QStringLiteral("-n"), QString::fromLatin1(name), path});
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
    };
    // The desktop's rating is twice ours: 4.0 becomes 8 and 2.5 becomes 5, while 0 leaves no
    // attribute at all. Tags are joined with commas, and an accented letter is stored as the plain
    // letter followed by its combining accent.
    const struct {
        QStringList tags;
        double rating;
        QString xdgTags;
        QString balooRating;
    } rows[] = {
        {{QStringLiteral("Sea"), QStringLiteral("New York")}, 4.0, QStringLiteral("Sea,New York"), QStringLiteral("8")},
        {{QStringLiteral("Sea")}, 2.5, QStringLiteral("Sea"), QStringLiteral("5")},
        {{QStringLiteral("caf\u00e9")}, 0.0, QStringLiteral("cafe\u0301"), QString()},
    };
    QStringList current;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xdgTags.toStdString());
        // The same file goes through all the rows, so the last one also shows that a rating of 0
        // takes away the 5 written before it.
        QWTagEditorController::replaceOriginalTags(current, row.tags, {path}, row.rating, nullptr, nullptr);
        // Read back from the file, so that the next row passes the tags as they are stored and not
        // as they were typed here.
        current = Xelvar::getUserTagsNoRestore(path);
        EXPECT_EQ(read("user.xdg.tags"), row.xdgTags);
        EXPECT_EQ(read("user.baloo.rating"), row.balooRating);
    }
}

} // namespace
