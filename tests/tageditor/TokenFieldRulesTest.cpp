// The tag rules of the token field: pastes, typed text, the addition filter and completions.

#include "TagEditorTestSupport.h"

#include "tageditor/QWTagsTokenFieldController.h"
#include "tageditor/QWTokenField.h"

#include "xelvar/XelvarPrefs.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

namespace {

using Controller = QWTagsTokenFieldController;
using TokenFieldRulesTest = TagEditorTest::TagEditorFixture;

// Which separator counts depends on the text. An unquoted comma makes a comma list, so "New
// York,paris" keeps its blank and the blanks around "green" are trimmed. Without commas, blanks
// split. Once quotes group words, blanks split outside them and a comma is an ordinary character,
// which is why "a,b" stays one tag.
TEST(TokenFieldRules, PasteBecomesTags)
{
    const struct {
        const char* name;
        QString pasted;
        QStringList tags;
    } rows[] = {
        {"comma list", QStringLiteral("red, green ,blue"), {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")}},
        {"comma list keeps blanks inside", QStringLiteral("New York,paris"), {QStringLiteral("New York"), QStringLiteral("paris")}},
        {"words", QStringLiteral("red green"), {QStringLiteral("red"), QStringLiteral("green")}},
        {"quotes group words, commas then stay", QStringLiteral("\"New York\" a,b"), {QStringLiteral("New York"), QStringLiteral("a,b")}},
        {"duplicates once, case kept", QStringLiteral("Sun,sun,Sun"), {QStringLiteral("Sun"), QStringLiteral("sun")}},
        {"%20 is a blank", QStringLiteral("new%20york"), {QStringLiteral("new york")}},
        {"empty parts skipped", QStringLiteral(",a,,b,"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"nothing", QStringLiteral(""), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::tagsForPaste(row.pasted), row.tags);
    }
}

// Both sides of the length limit. A paste that is too big does not come back as an empty list but
// as one placeholder entry, and acceptedAddition has to recognise that same entry, so the two
// methods must agree on it.
TEST(TokenFieldRules, PasteOf511CharactersIsTakenAnd512Refused)
{
    const QString taken = QString(511, QLatin1Char('a'));
    EXPECT_EQ(Controller::tagsForPaste(taken), QStringList{taken});
    const QStringList tooBig = Controller::tagsForPaste(QString(512, QLatin1Char('a')));
    EXPECT_EQ(tooBig, QStringList{kRejectedPastePlaceholder});
    EXPECT_FALSE(Controller::acceptedAddition(tooBig)) << "the placeholder refuses the addition";
}

// The result has two kinds of "nothing": std::nullopt refuses the whole addition, while an empty
// list accepts it with no tag left to add, as for a pair of quotes with nothing between them.
TEST(TokenFieldRules, AdditionFilter)
{
    // Gives t0, t1 and so on, all different, so dropping duplicates cannot bring 51 tags back
    // under the limit of 50.
    const auto many = [](int count) {
        QStringList tags;
        for (int i = 0; i < count; ++i)
            tags.append(QStringLiteral("t%1").arg(i));
        return tags;
    };
    // One tag of 201 characters also takes the valid "ok" down with it; nothing is shortened or
    // added in part. Pieces split inside a quote are joined again with a blank: "new and york"
    // become new york, and sun after the closing quote stays separate.
    const struct {
        const char* name;
        QStringList objects;
        std::optional<QStringList> accepted;
    } rows[] = {
        {"200 characters", {QString(200, QLatin1Char('x'))}, QStringList{QString(200, QLatin1Char('x'))}},
        {"201 characters refuse all", {QStringLiteral("ok"), QString(201, QLatin1Char('x'))}, std::nullopt},
        {"50 tags", many(50), many(50)},
        {"51 tags", many(51), std::nullopt},
        {"quotes join words", {QStringLiteral("\"new"), QStringLiteral("york\""), QStringLiteral("sun")},
         QStringList{QStringLiteral("new york"), QStringLiteral("sun")}},
        {"a closed quote stays one tag", {QStringLiteral("\"new york\""), QStringLiteral("sun")},
         QStringList{QStringLiteral("new york"), QStringLiteral("sun")}},
        {"%20 and cleaning", {QStringLiteral(" big%20sky ")}, QStringList{QStringLiteral("big sky")}},
        {"placeholder", {kRejectedPastePlaceholder}, std::nullopt},
        {"empty after cleaning", {QStringLiteral("\"\"")}, QStringList{}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Controller::acceptedAddition(row.objects), row.accepted);
    }
}

// The finished tags still carry their quotes here; acceptedAddition is what strips them. A blank
// inside an open quote does not end a tag, so "new york without its closing quote is all rest. A
// line break does end it, even there, leaving "new as finished and york as rest.
TEST(TokenFieldRules, TypedTextSplitsAtBlanksOutsideQuotes)
{
    const struct {
        QString typed;
        QStringList complete;
        QString rest;
    } rows[] = {
        {QStringLiteral("sun"), {}, QStringLiteral("sun")},
        {QStringLiteral("sun "), {QStringLiteral("sun")}, QString()},
        {QStringLiteral("sun sea"), {QStringLiteral("sun")}, QStringLiteral("sea")},
        {QStringLiteral("\"new york"), {}, QStringLiteral("\"new york")},
        {QStringLiteral("\"new york\" "), {QStringLiteral("\"new york\"")}, QString()},
        {QStringLiteral("\"new\nyork"), {QStringLiteral("\"new")}, QStringLiteral("york")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // The binding goes by position: finished tags first, then the text still being typed.
        const auto [complete, rest] = Controller::splitTyped(row.typed);
        EXPECT_EQ(complete, row.complete);
        EXPECT_EQ(rest, row.rest);
    }
}

// Candidates come from two sources, the user's own words and the recent tags, and a tag already in
// the field is not offered again.
TEST_F(TokenFieldRulesTest, CompletionsFromOwnWordsAndRecentTags)
{
    // Quotes in the stored text hold "new york" together as one word. The last word is stored with
    // a precomposed é, yet its completion is expected in decomposed form.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("vancouver \"new york\" Nevada caf\u00e9"),
                                                   QStringLiteral("ZBCustomWords"));
    // VANCOUVER differs from the user's own word by case alone, so "van" must give one completion,
    // in the own word's spelling.
    XelvarPrefs::updatePrefsRecentTags({}, {QStringLiteral("nepal"), QStringLiteral("VANCOUVER")});
    QWTokenField field;
    Controller controller(&field, 20, nullptr);
    // Nevada also starts with "ne"; being in the field keeps it out of that row's completions.
    field.setObjectValue({QStringLiteral("Nevada")});

    // A completion keeps the letters as typed and adds the remainder of the word: VAN gives
    // VANcouver. Outside quotes a blank is written %20, because a real one would end the tag at
    // new; after an opening quote the blank can stay. A lone quote has no letters to complete.
    const struct {
        QString typed;
        QStringList completions;
    } rows[] = {
        {QStringLiteral("van"), {QStringLiteral("vancouver")}},
        {QStringLiteral("VAN"), {QStringLiteral("VANcouver")}},
        {QStringLiteral("ne"), {QStringLiteral("nepal"), QStringLiteral("new%20york")}},
        {QStringLiteral("\"ne"), {QStringLiteral("\"nepal"), QStringLiteral("\"new york")}},
        {QStringLiteral("caf"), {QStringLiteral("cafe\u0301")}},
        {QStringLiteral("x"), {}},
        {QStringLiteral("\""), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        EXPECT_EQ(controller.completionsForSubstring(row.typed), row.completions);
    }

    // The same controller gave a completion for "van" above, so the setting has to be looked up at
    // each request and not just at construction.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("QWSkipTagAutoComplete"));
    EXPECT_TRUE(controller.completionsForSubstring(QStringLiteral("van")).isEmpty());
}

// Typing into the field: a blank ends a tag, a quote keeps blanks, a completion chosen becomes a
// tag, and a paste too big is refused whole.
TEST_F(TokenFieldRulesTest, TypingAndPastingIntoTheField)
{
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("\"new york\""), QStringLiteral("ZBCustomWords"));
    QWTokenField field;
    Controller controller(&field, 20, nullptr);
    field.resize(300, 60);
    field.show();
    QLineEdit* edit = field.lineEdit();
    // The blank after sun ends the first tag, and the blank after the closing quote ends the
    // second. Nothing follows ne, so it stays as typed text and is what the completer works on.
    QTest::keyClicks(edit, QStringLiteral("sun \"big sky\" ne"));
    EXPECT_EQ(field.objectValue(), (QStringList{QStringLiteral("sun"), QStringLiteral("big sky")}));
    EXPECT_EQ(field.typedText(), QStringLiteral("ne"));
    EXPECT_TRUE(field.completer()->popup()->isVisible());
    // The search starts at the first row and compares the whole text, so the encoded form must be
    // in the model.
    EXPECT_TRUE(field.completer()->model()->match(field.completer()->model()->index(0, 0), Qt::DisplayRole,
                                                  QStringLiteral("new%20york"), 1, Qt::MatchExactly).size() == 1);
    // Emitting the signal stands for choosing the entry in the popup. The chosen text replaces the
    // typed ne, and its %20 turns back into a blank.
    emit field.completer()->activated(QStringLiteral("new%20york"));
    EXPECT_EQ(controller.tags(), (QStringList{QStringLiteral("sun"), QStringLiteral("big sky"), QStringLiteral("new york")}));

    // 600 characters are over the paste limit, so the three tags from before must remain
    // unchanged.
    QApplication::clipboard()->setText(QString(600, QLatin1Char('z')));
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(field.objectValue().size(), 3);
    QApplication::clipboard()->setText(QStringLiteral("red,green"));
    QTest::keySequence(edit, QKeySequence::Paste);
    // Skips those three tags and looks at what the second paste appended.
    EXPECT_EQ(field.objectValue().mid(3), (QStringList{QStringLiteral("red"), QStringLiteral("green")}));

    // With no typed text left, Backspace reaches the tokens and removes the last one, green.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(field.objectValue().last(), QStringLiteral("red"));
}

} // namespace
