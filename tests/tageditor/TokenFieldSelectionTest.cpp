// Choosing tokens in the tag field, copying them to the clipboard and the tokens' menus.

#include "TagEditorTestSupport.h"

#include "support/Pictures.h"

#include "tageditor/QWTagEditorDelegate.h"
#include "tageditor/QWTagsTokenFieldController.h"
#include "tageditor/QWTokenField.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>

namespace {

using TokenFieldSelectionTest = TagEditorTest::TagEditorFixture;

// A field with its tag rules, shown, holding tags.
struct ShownField {
    // The tags are set through the field after the controller is attached. The line edit takes the
    // focus because the key helpers send their keys to it and not to the field.
    explicit ShownField(const QStringList& tags, QWTagEditorDelegate* delegate = nullptr)
        : controller(&field, 20, delegate)
    {
        field.resize(420, 80);
        field.show();
        field.setObjectValue(tags);
        field.lineEdit()->setFocus();
    }
    // The rectangles are in the field's own coordinates, as the mouse events sent to it expect.
    // The index must belong to an existing token.
    QPoint middleOf(int token) const { return field.tokenRects().at(token).center(); }
    void click(int token, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(&field, Qt::LeftButton, modifiers, middleOf(token));
    }
    void key(QKeySequence::StandardKey key) { QTest::keySequence(field.lineEdit(), QKeySequence(key)); }
    // Returns null when no menu opened. The event is delivered directly, so the menu must open
    // without blocking: a handler that waited for the menu to close would never let this return.
    // Since it reports whichever popup is active, an earlier menu has to be closed first.
    QMenu* rightClick(QPoint point)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, field.mapToGlobal(point));
        QApplication::sendEvent(&field, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Must stay declared before the controller, which receives its address on construction and is
    // destroyed before it.
    QWTokenField field;
    QWTagsTokenFieldController controller;
};

// The clipboard text joins the chosen tags with a comma and a blank, and neither quotes nor
// escapes what is inside them. Choosing {2, 0} still gives "sun, sea", since the order of the
// field counts.
TEST_F(TokenFieldSelectionTest, CopiedTagsAreTheirTextJoinedWithCommas)
{
    const struct {
        const char* name;
        QStringList tags;
        QList<int> chosen;
        QString copied;
    } rows[] = {
        {"one word", {"sun", "sea"}, {1}, "sea"},
        {"blanks stay, without quotes", {"new york", "sun"}, {0}, "new york"},
        {"field order, whatever the order chosen", {"sun", "new york", "sea"}, {2, 0}, "sun, sea"},
        {"a comma inside a tag is kept", {"a,b", "big sky"}, {0, 1}, "a,b, big sky"},
        {"case kept", {"Paris", "paris"}, {0, 1}, "Paris, paris"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShownField shown(row.tags);
        // The clipboard outlives each row's field, so without clearing it a copy that did nothing
        // could pass on text left by the row before.
        QApplication::clipboard()->clear();
        shown.field.setSelectedTokenIndexes(row.chosen);
        shown.key(QKeySequence::Copy);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->text(), row.copied);
        EXPECT_EQ(copied->formats(), QStringList{"text/plain"}) << "only text is written";
        EXPECT_EQ(shown.field.objectValue(), row.tags) << "copying leaves the field as it was";
    }
}

// What is copied pastes back as the same tags, blanks included.
TEST_F(TokenFieldSelectionTest, CopiedTagsPasteBackAsTheSameTags)
{
    // The clipboard holds "new york, sun, big blue sky". Its commas make the paste rules split
    // there and leave the blanks alone; a text without a comma would be split at blanks.
    const QStringList tags{"new york", "sun", "big blue sky"};
    ShownField from(tags);
    from.key(QKeySequence::SelectAll);
    from.key(QKeySequence::Copy);
    ShownField into({});
    into.key(QKeySequence::Paste);
    EXPECT_EQ(into.field.objectValue(), tags);
}

// Shift extends from an anchor, the last token clicked without Shift. A Control click moves the
// anchor even when it takes the token out of the choice: after token 1 is dropped, Shift on 3
// gives 1 to 3. A Shift click leaves the anchor in place and replaces the earlier run, so Shift on
// 0 then gives 0 and 1.
TEST_F(TokenFieldSelectionTest, TokensAreChosenWithThePointerAndSelectAll)
{
    ShownField shown({"a", "b", "c", "d"});
    QWTokenField& field = shown.field;
    shown.click(1);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{1}));
    shown.click(3, Qt::ControlModifier);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{1, 3}));
    shown.click(1, Qt::ControlModifier);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{3}));
    shown.click(3, Qt::ShiftModifier);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{1, 2, 3})) << "a run from the last token clicked";
    shown.click(0, Qt::ShiftModifier);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{0, 1})) << "the run starts at the same token";
    shown.click(2);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{2}));
    // Three pixels in from the lower right corner, where these four short tokens do not reach.
    QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(field.width() - 3, field.height() - 3));
    EXPECT_TRUE(field.selectedTokenIndexes().isEmpty()) << "a click beside the tokens chooses none";

    shown.key(QKeySequence::SelectAll);
    EXPECT_EQ(field.selectedTokenIndexes(), (QList<int>{0, 1, 2, 3}));
    QTest::keyClicks(field.lineEdit(), "e");
    EXPECT_TRUE(field.selectedTokenIndexes().isEmpty()) << "typing ends the choice";
    // Select All and Copy act on the tokens or on the text depending on the state: typed text
    // takes Select All, and chosen tokens take Copy before the text does.
    shown.key(QKeySequence::SelectAll);
    EXPECT_TRUE(field.selectedTokenIndexes().isEmpty()) << "with text typed, Select All selects the text";
    EXPECT_EQ(field.lineEdit()->selectedText(), "e");
    shown.key(QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "e") << "with no token chosen, Copy copies the typed text";
}

TEST_F(TokenFieldSelectionTest, BackspaceRemovesTheChosenTokensOnly)
{
    ShownField shown({"a", "b", "c", "d"});
    // The text goes in before the tokens are chosen, because typing ends a choice. The key then
    // goes to the line edit, yet must remove tokens and leave the e alone.
    shown.field.lineEdit()->setText("e");
    shown.field.setSelectedTokenIndexes({0, 2});
    QTest::keyClick(shown.field.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(shown.field.objectValue(), (QStringList{"b", "d"}));
    EXPECT_EQ(shown.field.typedText(), "e");
    EXPECT_TRUE(shown.field.selectedTokenIndexes().isEmpty());
    // Indexes count afresh after a removal, so 1 now means d.
    shown.field.setSelectedTokenIndexes({1});
    QTest::keyClick(shown.field.lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(shown.field.objectValue(), (QStringList{"b"}));
}

// An owner of the editor that offers a menu for each tag token, or none.
class MenuOfferingDelegate : public QWTagEditorDelegate {
public:
    explicit MenuOfferingDelegate(bool offers) : offers(offers) {}
    bool tagEditorMoveToAnotherDocumentUsingKey(QWTagEditorController*, int) override { return false; }
    bool hasMenuForTagTokens() override { return offers; }
    // The menu has no parent, so whoever shows it has to delete it once it closes.
    QMenu* menuForTagToken(const QString& tag) override
    {
        auto* menu = new QMenu;
        // The tag is captured by value because the action fires after this call has returned. The
        // connection has no context object, so the delegate must outlive the menu.
        QObject::connect(menu->addAction("Search For " + tag), &QAction::triggered, [this, tag] { searched.append(tag); });
        menu->addAction("Nothing");
        return menu;
    }
    QStringList searched;

private:
    bool offers;
};

TEST_F(TokenFieldSelectionTest, ARightClickOnATokenOpensTheMenuItsOwnerGivesForIt)
{
    // Declared before the field so that it is destroyed after the controller that holds its
    // address.
    MenuOfferingDelegate owner(true);
    ShownField shown({"sun", "new york", "sea"}, &owner);
    // A QPointer turns null when the menu is deleted, which makes the deletion below observable
    // without touching a dead object.
    QPointer<QMenu> menu = shown.rightClick(shown.middleOf(1));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Search For new york", "Nothing"}));
    EXPECT_EQ(shown.field.selectedTokenIndexes(), (QList<int>{1})) << "the token clicked is chosen";
    // Triggering an action from code does not close the popup, so it is closed separately.
    menu->actions().first()->trigger();
    menu->close();
    EXPECT_EQ(owner.searched, QStringList{"new york"});
    // Waiting runs the event loop, so a deletion that is put off until then can take place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << "the menu goes once closed";

    // Earlier the right click hit a token outside the choice and chose it alone; here it hits one
    // of two chosen tokens and both stay chosen.
    shown.field.setSelectedTokenIndexes({0, 2});
    menu = shown.rightClick(shown.middleOf(2));
    ASSERT_TRUE(menu);
    EXPECT_EQ(shown.field.selectedTokenIndexes(), (QList<int>{0, 2})) << "a chosen token keeps the choice";
    // Closed before the next right click, which would otherwise find this menu still active and
    // report it.
    menu->close();

    EXPECT_EQ(shown.rightClick(QPoint(shown.field.width() - 3, shown.field.height() - 3)), nullptr)
        << "no token, no menu";
}

TEST_F(TokenFieldSelectionTest, TokensHaveNoMenuUnlessTheOwnerOffersOne)
{
    // This delegate would still build a menu if asked for one, so a null result shows that
    // hasMenuForTagTokens decides. The second field covers having no delegate at all.
    MenuOfferingDelegate silent(false);
    ShownField withSilentOwner({"sun"}, &silent);
    EXPECT_EQ(withSilentOwner.rightClick(withSilentOwner.middleOf(0)), nullptr);
    ShownField withoutOwner({"sun"});
    EXPECT_EQ(withoutOwner.rightClick(withoutOwner.middleOf(0)), nullptr);
}

// Pictures of a field with two tokens chosen, in both palettes at both scales, for a person to look
// at; the chosen tokens' text must stand out as well as the others'.
TEST_F(TokenFieldSelectionTest, Pictures)
{
    ShownField shown({"beach", "new york", "sunset", "family"});
    shown.field.setSelectedTokenIndexes({1, 2});
    EXPECT_TRUE(VoskTest::savePictures(shown.field, QStringLiteral(VOSK_TAGEDITOR_PICTURES), QStringLiteral("tokenfield-chosen")));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        shown.field.setPalette(dark ? VoskTest::darkPalette() : VoskTest::lightPalette());
        const QImage picture = VoskTest::drawnAtScale(shown.field, 2);
        // Trims 6 from the sides and 3 from the top and bottom, so the contrast is measured inside
        // the token and not across its edge.
        const auto inner = [&](int token) { return QRectF(shown.field.tokenRects().at(token)).adjusted(6, 3, -6, -3); };
        EXPECT_GE(VoskTest::textContrast(picture, inner(0)), 4.5) << "a token not chosen";
        EXPECT_GE(VoskTest::textContrast(picture, inner(1)), 3.0) << "a chosen token";
    }
}

} // namespace
