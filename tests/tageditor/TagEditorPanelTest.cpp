// The panel: what closing writes, Escape, "various", thumbnails of files no longer edited, Tab
// with and without a next file, Return, the favourite buttons, and pictures of the panel.

#include "TagEditorTestSupport.h"

#include "tageditor/QWStarRatingField.h"
#include "tageditor/QWTagEditorController.h"
#include "tageditor/QWTagEditorDelegate.h"
#include "tageditor/QWTagsTokenFieldController.h"

#include "controls/QWTagButton.h"
#include "support/Pictures.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

namespace {

using TagEditorTest::NotificationRecorder;

// The browser window's side: records what the editor asks and moves on as told.
class RecordingDelegate : public QWTagEditorDelegate {
public:
    // Answers false when next is empty, which tells the editor that nothing was opened. Otherwise
    // it loads the next files from inside this callback, so the editor already holds them when the
    // call returns.
    bool tagEditorMoveToAnotherDocumentUsingKey(QWTagEditorController* editor, int key) override
    {
        keys.append(key);
        if (next.isEmpty())
            return false;
        editor->editFiles(next);
        return true;
    }
    void tagEditorWillGoAwayNotification(QWTagEditorController*) override { ++willGoAway; }
    void tagEditorDidGoAwayNotification(QWTagEditorController*) override { ++didGoAway; }

    // Empty means there is nowhere to go. A move does not clear it, so a second Tab would open the
    // same files again.
    QStringList next;
    QList<int> keys;
    int willGoAway = 0;
    int didGoAway = 0;
};

// Each test gets its own panel, built over a window that is never shown, with a delegate that
// counts and records its calls.
class TagEditorPanelTest : public TagEditorTest::TagEditorFixture {
public:
    void SetUp() override
    {
        TagEditorFixture::SetUp();
        window.resize(800, 600);
        editor = new QWTagEditorController(&delegate, &window);
    }

    // The editor is deleted first, while the delegate and the window it was given still exist as
    // members. The base class then deletes the message boxes left at top level.
    void TearDown() override
    {
        delete editor;
        TagEditorFixture::TearDown();
    }

    // Writes the starting state straight through Xelvar, without the editor. Both setters return a
    // value that tests false on success, hence EXPECT_FALSE; the rating is written even when it is
    // 0.
    QString taggedImage(const QString& name, const QStringList& tags, double rating = 0)
    {
        const QString path = makeImage(name);
        EXPECT_FALSE(Xelvar::setUserTags(tags, path));
        EXPECT_FALSE(Xelvar::setRating(rating, path));
        return path;
    }

    // Stars are numbered from 1 here and from 0 in starRect: clickStar(4) clicks the middle of
    // starRect(3) and gives the rating 4.
    void clickStar(int number)
    {
        QWStarRatingField* stars = editor->ratingField();
        QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(number - 1).center());
    }

    // Keys are sent to the line edit inside the token field, where a user's typing lands, and not
    // to the panel itself.
    QLineEdit* typing() const { return editor->tagsTokenField()->lineEdit(); }

    QMainWindow window;
    RecordingDelegate delegate;
    QWTagEditorController* editor = nullptr;
};

const QStringList kAB{QStringLiteral("a"), QStringLiteral("b")};

TEST_F(TagEditorPanelTest, ClosingWritesOnlyWhatChanged)
{
    // Every row starts with the rating 1, so an untouched rating reads back as 1 and cannot be
    // mistaken for the 0 of an unrated file. Swapping two tags, or changing only the case of a
    // letter, counts as a change of tags. A new rating alone must not announce tags.
    const struct {
        const char* name;
        QStringList before;
        std::function<void(TagEditorPanelTest&)> edit;
        QStringList posted;
        QStringList after;
        double rating;
    } rows[] = {
        {"nothing", kAB, [](auto&) {}, {}, kAB, 1},
        {"no tags before or after", {}, [](auto&) {}, {}, {}, 1},
        {"rating only", kAB, [](auto& t) { t.clickStar(4); }, {QStringLiteral("documentsChangingRatings")}, kAB, 4},
        {"order only", kAB, [](auto& t) { t.editor->tagsTokenField()->setObjectValue({QStringLiteral("b"), QStringLiteral("a")}); },
         {QStringLiteral("documentsChangingTags")}, {QStringLiteral("b"), QStringLiteral("a")}, 1},
        {"case only", kAB, [](auto& t) { t.editor->tagsTokenField()->setObjectValue({QStringLiteral("A"), QStringLiteral("b")}); },
         {QStringLiteral("documentsChangingTags")}, {QStringLiteral("A"), QStringLiteral("b")}, 1},
        {"all tags removed", kAB, [](auto& t) { t.editor->tagsTokenField()->setObjectValue({}); },
         {QStringLiteral("documentsChangingTags")}, {}, 1},
    };
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new file for each row, closing-0.png to closing-5.png, so no row starts with what the
        // one before it wrote.
        const QString path = taggedImage(QStringLiteral("closing-%1.png").arg(row++), r.before, 1);
        editor->editTagsForFilePaths({path});
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->tags(), r.before);
        // Created once the panel is loaded, so that it holds just what the edit and the closing
        // post.
        NotificationRecorder recorder;
        r.edit(*this);
        editor->windowDidResignKey();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(recorder.names(), r.posted);
        EXPECT_EQ(tagsOf(path), r.after);
        EXPECT_EQ(Xelvar::getRating(path), r.rating);
        // Gone away once: a second loss of the keyboard writes nothing.
        editor->windowDidResignKey();
        EXPECT_EQ(recorder.names(), r.posted);
    }
    // The one panel is opened and closed six times, once per row. If the second loss of the
    // keyboard in each row counted too, both numbers would be 12.
    EXPECT_EQ(delegate.didGoAway, int(std::size(rows)));
    EXPECT_EQ(delegate.willGoAway, int(std::size(rows)));
}

TEST_F(TagEditorPanelTest, EscapeDropsTagsAndRating)
{
    const QString path = taggedImage(QStringLiteral("escape.png"), kAB, 2);
    editor->editTagsForFilePaths({path});
    NotificationRecorder recorder;
    // The rating and the tags are both changed before Escape, so that either one being written
    // would show up below.
    clickStar(5);
    editor->tagsTokenField()->setObjectValue({QStringLiteral("c")});
    QTest::keyClick(typing(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(recorder.posted.empty());
    EXPECT_EQ(tagsOf(path), kAB);
    EXPECT_EQ(Xelvar::getRating(path), 2.0);
    // Escape writes nothing, yet the delegate is still told once that the editor has gone.
    EXPECT_EQ(delegate.didGoAway, 1);
}

TEST_F(TagEditorPanelTest, DifferentRatingsShowVariousUntilTheUserRates)
{
    // The files share only the tag a, and their ratings 2 and 4 differ. The panel therefore lists
    // a alone, and shows "various" over a current rating of 0.
    const QStringList paths{taggedImage(QStringLiteral("two.png"), kAB, 2), taggedImage(QStringLiteral("four.png"), {QStringLiteral("a")}, 4)};
    editor->editTagsForFilePaths(paths);
    EXPECT_EQ(editor->ratingDisplay()->text(), QStringLiteral("various"));
    EXPECT_EQ(editor->currentRating(), 0.0);
    EXPECT_EQ(editor->tags(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(editor->fileNameTextField()->text(), QStringLiteral("2 images"));
    clickStar(3);
    EXPECT_EQ(editor->ratingDisplay()->text(), QStringLiteral("rated 3/5"));
    NotificationRecorder recorder;
    // The panel lists only the shared tag, so writing that list to both files would take b away
    // from two.png. The tags were not edited, and so only the rating may be written and announced.
    editor->windowDidResignKey();
    EXPECT_EQ(recorder.names(), QStringList{QStringLiteral("documentsChangingRatings")});
    for (const QString& path : paths)
        EXPECT_EQ(Xelvar::getRating(path), 3.0);
    EXPECT_EQ(tagsOf(paths.first()), kAB) << "each file keeps its own tags";
}

TEST_F(TagEditorPanelTest, ThumbnailOfAFileNoLongerEditedIsDropped)
{
    // Different colours let a single pixel tell which file a thumbnail came from.
    const QString first = makeImage(QStringLiteral("first.png"), Qt::red);
    const QString second = makeImage(QStringLiteral("second.png"), Qt::green);
    editor->editTagsForFilePaths({first});
    editor->editFiles({second});
    QImage stale(8, 8, QImage::Format_RGB32);
    stale.fill(Qt::red);
    // Plays the part of a thumbnail that finishes late, after the panel has moved to the second
    // file. No events are processed between the move and the next check, so the view stays empty
    // unless this picture is wrongly accepted.
    editor->imageReady(first, stale);
    EXPECT_TRUE(editor->imageView()->pixmap().isNull());
    // The thumbnail made on its thread for the file now edited arrives and is shown.
    QTRY_VERIFY(!editor->imageView()->pixmap().isNull());
    const QImage shown = editor->imageView()->pixmap().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::green));
}

// Tab writes and clears the editor before asking where to go. With nowhere to go the panel used
// to stay up with nothing loaded, and what the user typed next was thrown away.
TEST_F(TagEditorPanelTest, TabWithNowhereToGoStaysOnTheSameFiles)
{
    const QString path = taggedImage(QStringLiteral("alone.png"), {QStringLiteral("a")});
    editor->editTagsForFilePaths({path});
    QTest::keyClicks(typing(), QStringLiteral("b "));
    QTest::keyClick(typing(), Qt::Key_Tab);
    // With next empty the delegate records the key and answers false. By then b is already in the
    // file, and the checks below want the same file loaded again with both tags.
    EXPECT_EQ(delegate.keys, QList<int>{kTagEditorNextDocumentKey});
    EXPECT_EQ(tagsOf(path), kAB);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->referenceObject(), QStringList{path});
    EXPECT_EQ(editor->tags(), kAB);

    // Typing goes on after the failed move, to show that the reloaded panel still saves: c must
    // join a and b in the file.
    QTest::keyClicks(typing(), QStringLiteral("c"));
    QTest::keyClick(typing(), Qt::Key_Return);   // the typed text becomes a tag
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClick(typing(), Qt::Key_Return);   // and then Return closes
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(tagsOf(path), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(TagEditorPanelTest, ShiftTabWritesAndMovesToTheFileTheDelegateGives)
{
    const QString first = taggedImage(QStringLiteral("one.png"), {});
    const QString second = taggedImage(QStringLiteral("two.png"), {QStringLiteral("x")});
    delegate.next = {second};
    editor->editTagsForFilePaths({first});
    editor->tagsTokenField()->setObjectValue({QStringLiteral("sun")});
    // Qt reports Shift+Tab as Key_Backtab, so that is the key to send along with the modifier.
    QTest::keyClick(typing(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(delegate.keys, QList<int>{kTagEditorPreviousDocumentKey});
    EXPECT_EQ(tagsOf(first), QStringList{QStringLiteral("sun")});
    EXPECT_EQ(editor->referenceObject(), QStringList{second});
    EXPECT_EQ(editor->tags(), QStringList{QStringLiteral("x")});
    EXPECT_TRUE(editor->isVisible());
    // Moving to another file writes the first one but is no closing, so the delegate hears of no
    // departure.
    EXPECT_EQ(delegate.didGoAway, 0);
}

TEST_F(TagEditorPanelTest, FavouriteButtonsToggleTheirTag)
{
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("QWShowRecents"));
    // The custom words are one string split at spaces, with quotes holding a phrase together: this
    // one gives the two buttons beach and new york. Both defaults are set before the panel opens.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("beach \"new york\""), QStringLiteral("ZBCustomWords"));
    const QString path = taggedImage(QStringLiteral("favourite.png"), {QStringLiteral("beach")});
    editor->editTagsForFilePaths({path});
    QList<QWTagButton*> buttons = editor->favoriteTagsContainerView()->findChildren<QWTagButton*>();
    // At least two, since further buttons may follow the custom words; the test uses just the
    // first two.
    ASSERT_GE(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("beach"));
    EXPECT_TRUE(buttons.at(0)->isChecked());
    EXPECT_FALSE(buttons.at(1)->isChecked());
    // The tags go from beach to beach and new york, then to new york alone, so one click adds a
    // tag and the other removes one.
    buttons.at(1)->click();
    buttons.at(0)->click();
    EXPECT_EQ(editor->tags(), QStringList{QStringLiteral("new york")});
    EXPECT_TRUE(buttons.at(1)->isChecked());
    EXPECT_FALSE(buttons.at(0)->isChecked());

    // Measured while the row of buttons still shows. Changing the default hides the row in the
    // open panel at once, and the panel must shrink by exactly the row's height, which a hidden
    // widget still reports.
    const int tall = editor->height();
    UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("QWShowRecents"));
    EXPECT_FALSE(editor->favoriteTagsContainerView()->isVisible());
    EXPECT_EQ(editor->height(), tall - editor->favoriteTagsContainerView()->height());
    EXPECT_EQ(editor->minimumSize(), QSize(250, 150));
}

// A picture of the panel with tags, a rating and the completions of what is typed, in both
// palettes at both scales, for a person to look at.
TEST_F(TagEditorPanelTest, Pictures)
{
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("QWShowRecents"));
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("beach \"new york\" nevada sunset family"),
                                                   QStringLiteral("ZBCustomWords"));
    const QString path = taggedImage(QStringLiteral("Lake at dusk.png"), {QStringLiteral("beach"), QStringLiteral("sunset")}, 4);
    editor->editTagsForFilePaths({path});
    QTRY_VERIFY(!editor->imageView()->pixmap().isNull());
    QTest::keyClicks(typing(), QStringLiteral("ne"));
    QAbstractItemView* popup = editor->tagsTokenField()->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    // Of the five custom words, "ne" fits new york and nevada, hence two rows.
    EXPECT_EQ(popup->model()->rowCount(), 2);

    const QString folder = QStringLiteral(VOSK_TAGEDITOR_PICTURES);
    EXPECT_TRUE(VoskTest::savePictures(*editor, folder, QStringLiteral("tageditor")));
    // The completion list is a window of its own: drawn over the panel where it hangs.
    for (const bool dark : {false, true}) {
        editor->setPalette(dark ? VoskTest::darkPalette() : VoskTest::lightPalette());
        // The popup is a window, and windows do not take over a parent's palette by themselves, so
        // it is set here as well.
        popup->setPalette(editor->palette());
        for (const int scale : {1, 2}) {
            QImage shot = VoskTest::drawnAtScale(*editor, scale);
            // Where the popup's corner lies relative to the panel's, in logical pixels.
            const QPoint at = popup->mapToGlobal(QPoint()) - editor->mapToGlobal(QPoint());
            // The popup can hang out below or beside the panel, so the picture grows to hold both.
            // Sizes here are in device pixels: a popup ending at logical height 260 needs 520 rows
            // at scale 2, while the size of shot is scaled already.
            const QSize grown(std::max(shot.width(), (at.x() + popup->width()) * scale), std::max(shot.height(), (at.y() + popup->height()) * scale));
            QImage whole(grown, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter opens, so that it draws in logical coordinates and the
            // popup's position fits at either scale.
            whole.setDevicePixelRatio(scale);
            // A new QImage holds undefined pixels; this leaves the area that neither the panel nor
            // the popup covers transparent.
            whole.fill(Qt::transparent);
            QPainter painter(&whole);
            painter.drawImage(QPoint(), shot);
            painter.drawImage(at, VoskTest::drawnAtScale(*popup, scale));
            painter.end();
            EXPECT_TRUE(whole.save(QStringLiteral("%1/tageditor-completions-%2-x%3.png").arg(folder, dark ? "dark" : "light").arg(scale)));
        }
    }
}

} // namespace
