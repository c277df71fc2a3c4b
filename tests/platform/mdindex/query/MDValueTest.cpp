/*
 * Exercises the values an item stores and the registry that numbers its attributes. A text is kept
 * in four forms, decomposed with or without folding and stripping, which a value hands out through
 * texts(); values convert from and to QVariant and are stored in an item under an attribute id.
 * Much of the checking concerns ownership: copied, moved or taken contents must stay intact when
 * their source changes or is gone. The registry tests cover ids handed out to several threads at
 * once and the choice of attributes that `*` searches.
 */
#include "platform/mdindex/query/MDQuery.h"
#include "platform/mdindex/query/MDValue.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

TEST(MDTextForms, FormsAreDecomposedFoldedAndStripped)
{
    struct Row {
        const char16_t* text;
        const char16_t* original;
        const char16_t* folded;
        const char16_t* stripped;
        const char16_t* foldedStripped;
    };
    // The composed and the decomposed spelling of the same word must give identical forms, since
    // either may occur in a file name or a query. Stripping removes the combining mark and keeps
    // its letter: U+00C5 becomes A followed by U+030A, then plain A.
    const Row rows[] = {
        {u"plain", u"plain", u"plain", u"plain", u"plain"},
        {u"Caf\u00e9", u"Cafe\u0301", u"cafe\u0301", u"Cafe", u"cafe"},
        {u"Cafe\u0301", u"Cafe\u0301", u"cafe\u0301", u"Cafe", u"cafe"},
        {u"\u00c5NGSTR\u00d6M", u"A\u030aNGSTRO\u0308M", u"a\u030angstro\u0308m", u"ANGSTROM", u"angstrom"},
        {u"", u"", u"", u"", u""},
    };
    for (const Row& row : rows) {
        const MDTextForms forms = makeTextForms(QString::fromUtf16(row.text));
        const QString label = QString::fromUtf16(row.text);
        EXPECT_EQ(forms.form(MDTextForm::Original), QStringView(row.original)) << label.toStdString();
        EXPECT_EQ(forms.form(MDTextForm::Folded), QStringView(row.folded)) << label.toStdString();
        EXPECT_EQ(forms.form(MDTextForm::Stripped), QStringView(row.stripped)) << label.toStdString();
        EXPECT_EQ(forms.form(MDTextForm::FoldedStripped), QStringView(row.foldedStripped)) << label.toStdString();
        // textInForm builds one form on its own and must agree with the complete set, or a needle
        // made by one would miss a text made by the other.
        for (int f = 0; f < 4; ++f) {
            const auto which = MDTextForm(f);
            EXPECT_EQ(textInForm(QString::fromUtf16(row.text), which), forms.form(which).toString()) << label.toStdString();
        }
    }
}

TEST(MDValue, FromVariantKeepsTypesAndRejectsTheRest)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    const auto text = MDValue::fromVariant(QString("x"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type(), MDValue::Type::Text);

    const auto list = MDValue::fromVariant(QVariantList{"a", "b"});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type(), MDValue::Type::TextList);
    EXPECT_EQ(list->toVariant().toStringList(), (QStringList{"a", "b"}));

    const auto date = MDValue::fromVariant(when);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->type(), MDValue::Type::Date);
    EXPECT_EQ(date->number(), 1'700'000'000.0);
    EXPECT_EQ(date->toVariant().toDateTime(), when);

    // A value above 32 bits, so any narrowing on the way would lose it.
    const auto integer = MDValue::fromVariant(qint64(1) << 40);
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->type(), MDValue::Type::Integer);
    EXPECT_EQ(integer->integerValue(), qint64(1) << 40);

    EXPECT_EQ(MDValue::fromVariant(4.5)->type(), MDValue::Type::Real);
    EXPECT_EQ(MDValue::fromVariant(true)->number(), 1.0);

    // One element that is not a text rejects the whole list; it is neither dropped nor converted.
    EXPECT_FALSE(MDValue::fromVariant(QVariantList{"a", 3}));
    EXPECT_FALSE(MDValue::fromVariant(QVariantMap{{"k", "v"}}));
    EXPECT_FALSE(MDValue::fromVariant(QByteArray("raw")));
    // An invalid date has no number of seconds to store, so it is refused like a missing value.
    EXPECT_FALSE(MDValue::fromVariant(QDateTime()));
    EXPECT_FALSE(MDValue::fromVariant(QVariant()));
}

// Values of every type replace one another in place (items are edited as attributes change).
TEST(MDValue, CopiesAndMovesAcrossTypes)
{
    std::vector<MDValue> values{MDValue::text("Caf\u00e9"), MDValue::textList({"a", "b"}), MDValue::integer(-7),
                                MDValue::real(2.5), MDValue::date(100.0), MDValue::boolean(true)};
    const std::vector<MDValue> originals = values;
    for (size_t i = 0; i < values.size(); ++i) {
        // Each slot is emptied by a move, takes its neighbour's type, then gets its own value back
        // by copy and again by move. Slot 0 goes from text to text list to text, and slot 5 wraps
        // round to the text at 0, so values that hold texts and values that hold numbers replace
        // each other both ways.
        MDValue moved = std::move(values[i]);
        values[i] = originals[(i + 1) % originals.size()];
        values[i] = moved;
        values[i] = std::move(moved);
        EXPECT_EQ(values[i].type(), originals[i].type());
        EXPECT_EQ(values[i].toVariant(), originals[i].toVariant());
    }
    EXPECT_EQ(values[0].texts().front().form(MDTextForm::FoldedStripped), u"cafe");
    EXPECT_EQ(values[2].number(), -7.0);
    // Reading a number as an integer drops the fraction, 2.5 to 2. An accessor that does not fit
    // the type gives an empty result or 0, as the last two checks show.
    EXPECT_EQ(values[3].integerValue(), 2);
    EXPECT_TRUE(values[2].texts().empty());
    EXPECT_EQ(values[1].number(), 0.0);
}

// A text's characters live in its value's own block; forms copied out of it must not point there
// once the value is gone (the index copies forms into lists and keys).
TEST(MDValue, FormsCopiedOutOfATextOutliveIt)
{
    std::vector<MDTextForms> copies;
    for (const char16_t* text : {u"Caf\u00e9 \u00c9t\u00e9", u"IMG_0001.JPG", u"plain"}) {
        const MDValue value = MDValue::text(QString::fromUtf16(text));
        // The value dies at the end of each pass. One copy is made by construction and one by
        // assignment to an existing object, as each has to take the characters along.
        copies.push_back(value.texts().front());
        MDTextForms assigned;
        assigned = value.texts().front();
        copies.push_back(assigned);
    }
    // Fresh values take the freed blocks' place.
    const std::vector<MDValue> others(6, MDValue::text(u"XXXXXXXXXXXXXXXXXXXX"_qs));
    // Each text appears twice, once per way of copying.
    const char16_t* expected[] = {u"cafe ete", u"cafe ete", u"img_0001.jpg", u"img_0001.jpg", u"plain", u"plain"};
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(copies[i].form(MDTextForm::FoldedStripped), QStringView(expected[i]));
}

TEST(MDItemValues, SetReplacesAndRemoveForgets)
{
    MDItemValues item;
    item.set(7, MDValue::integer(1));
    item.set(2, MDValue::text("two"));
    item.set(7, MDValue::integer(3));
    // Ids are kept sorted whatever the order of the calls, and the values run parallel to them, so
    // the first value belongs to id 2. The second set of 7 replaced the 1 instead of adding an
    // entry.
    EXPECT_EQ(std::vector<MDAttributeId>(item.attributes().begin(), item.attributes().end()),
              (std::vector<MDAttributeId>{2, 7}));
    ASSERT_EQ(item.values().size(), 2u);
    EXPECT_EQ(item.values().front().toVariant(), QVariant("two"));
    EXPECT_EQ(item.value(7)->integerValue(), 3);
    EXPECT_EQ(item.value(5), nullptr);
    EXPECT_TRUE(item.remove(2));
    EXPECT_FALSE(item.remove(2));
    EXPECT_EQ(item.value(2), nullptr);
}

// Values in any order of ids, past several growths of the block, inserted between and removed
// from the middle: each id keeps its own value, a copy keeps its values after the original
// changes or goes, and squeezing or moving keeps them too.
TEST(MDItemValues, KeepsEachValueWithItsIdThroughGrowthCopiesAndRemoval)
{
    // Expects ids in ascending order and each value to be the text "v" followed by its id, so a
    // value that slipped to a neighbouring id is noticed.
    const auto expectHolds = [](const MDItemValues& item, const std::vector<MDAttributeId>& ids) {
        EXPECT_EQ(std::vector<MDAttributeId>(item.attributes().begin(), item.attributes().end()), ids);
        for (const MDAttributeId id : ids) {
            ASSERT_NE(item.value(id), nullptr) << id;
            EXPECT_EQ(item.value(id)->toVariant(), QVariant(u"v%1"_qs.arg(id))) << id;
        }
    };
    MDItemValues item;
    std::vector<MDAttributeId> ids;
    for (const MDAttributeId id : {20u, 3u, 40u, 11u, 1u, 30u, 7u, 25u, 2u, 50u, 15u, 9u, 33u, 4u, 60u, 5u, 18u, 45u}) {
        item.set(id, MDValue::text(u"v%1"_qs.arg(id)));
        ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
    }
    expectHolds(item, ids);

    MDItemValues copy = item;
    // Removes the lowest id, the highest and two from between, which leaves 14 of the 18.
    for (const MDAttributeId id : {11u, 1u, 60u, 33u}) {
        EXPECT_TRUE(item.remove(id));
        std::erase(ids, id);
    }
    item.set(3, MDValue::integer(9));
    EXPECT_EQ(copy.value(3)->toVariant(), QVariant(u"v3"_qs));
    EXPECT_EQ(copy.attributes().size(), 18u);
    EXPECT_EQ(item.value(3)->integerValue(), 9);
    // Puts the text back under 3, because expectHolds looks for "v3" there.
    item.set(3, MDValue::text(u"v3"_qs));

    item.reserve(64);
    MDItemValues taken = item.takeValues();
    expectHolds(taken, ids);
    EXPECT_TRUE(item.attributes().empty());
    EXPECT_EQ(item.value(3), nullptr);
    // The room left behind serves the next item.
    item.set(7, MDValue::integer(1));
    EXPECT_EQ(item.value(7)->integerValue(), 1);
    expectHolds(taken, ids);
    MDItemValues moved = std::move(taken);
    expectHolds(moved, ids);
    copy = moved;
    expectHolds(copy, ids);
    copy = MDItemValues();
    EXPECT_TRUE(copy.attributes().empty());
    EXPECT_EQ(copy.value(3), nullptr);
}

TEST(MDAttributeRegistry, OneIdPerNameAcrossThreads)
{
    MDAttributeRegistry registry;
    constexpr int kThreads = 8;
    constexpr int kNames = 500;
    std::vector<std::vector<MDAttributeId>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&registry, &seen, t] {
            // 7 and 500 have no common factor, so each thread asks for every name once, each
            // starting at a different one: thread 0 goes 0, 7, 14 and thread 1 goes 1, 8, 15. They
            // meet on the same names while these are still being added. Each thread appends to its
            // own vector, and the outer one was sized beforehand, so the results need no lock.
            for (int i = 0; i < kNames; ++i)
                seen[size_t(t)].push_back(registry.idFor(QStringLiteral("name%1").arg((i * 7 + t) % kNames)));
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kNames; ++i) {
            const MDAttributeId id = seen[size_t(t)][size_t(i)];
            EXPECT_EQ(registry.name(id), QStringLiteral("name%1").arg((i * 7 + t) % kNames));
        }
    }
    // find looks a name up without registering it, unlike idFor, so an unknown name gives no id.
    // An id that was never handed out has a null name.
    EXPECT_EQ(registry.find(u"name3"), registry.idFor(u"name3"));
    EXPECT_FALSE(registry.find(u"never seen"));
    EXPECT_TRUE(registry.name(1'000'000).isNull());
}

TEST(MDAttributeRegistry, AnyAttributeSkipsContentsAndPathsUnlessTold)
{
    MDAttributeRegistry registry;
    EXPECT_FALSE(registry.isSearchedByAnyAttribute(registry.idFor(u"kMDItemTextContent")));
    EXPECT_FALSE(registry.isSearchedByAnyAttribute(registry.idFor(u"kMDItemPath")));
    EXPECT_TRUE(registry.isSearchedByAnyAttribute(registry.idFor(u"kMDItemDisplayName")));

    MDItemValues item;
    // The path contains cats as a whole word between slashes, so the first query fails only
    // because `*` leaves paths out. Once the attribute is switched on, the same text, compiled
    // again, matches.
    item.set(registry.idFor(u"kMDItemPath"), MDValue::text("/home/u/cats/a.txt"));
    const QString query = "* == \"cats\"w";
    EXPECT_FALSE(MDQuery::compile(query, registry).query->matches(item, 0));
    registry.setSearchedByAnyAttribute(u"kMDItemPath", true);
    EXPECT_TRUE(MDQuery::compile(query, registry).query->matches(item, 0));
}

} // namespace
