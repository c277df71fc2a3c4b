// The index's evaluation over a table of made-up items answers exactly what testing each item's
// own values answers, for every shape of query the evaluation answers without reading the items:
// comparisons answered from the indexed values alone, negated, joined by || and &&, mixed with
// column scans and with attributes only the item holds, `*` across all of them. The items vary
// in every way an answer could depend on: shared and own display names, names with marks and
// capitals, lists with repeats and empty lists, ratings of every number type and a text one,
// holes left by removed items, three chunks' worth so blocks end mid-query.

#include "platform/mdindex/index/MDIndexEvaluate.h"
#include "platform/mdindex/query/MDQuery.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const QStringList kTableWords{u"beach"_qs, u"Sunset"_qs, u"Caf\u00e9"_qs, u"cat"_qs, u"bobcat"_qs, u"catalogue"_qs,
                         u"Trip"_qs, u"\u00e9t\u00e9"_qs, u"Z\u00fcrich"_qs, u"12"_qs, u"garden"_qs, u"BEACH"_qs};

const char* const kTableQueries[] = {
    // Answered from the indexed values alone.
    "(kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile)",
    "(((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && (kMDItemSupportFileType != MDSystemFile))",
    "((kMDItemXVUserTags == \"beach\"cd || kMDItemKeywords == \"beach\"cd))",
    "((kXVUserTags != \"beach\"cd && kMDItemKeywords != \"beach\"cd))",
    "kMDItemXVUserTags == \"caf*\"cd || kMDItemKeywords == \"*\u00e9t\u00e9\"",
    "kMDItemStarRating >= 4",
    "kMDItemStarRating != 3 && kMDItemStarRating == *",
    "kMDItemStarRating < 2 || kMDItemStarRating > 4.5",
    "kMDItemKind == \"JPEG image\"",
    "kMDItemContentType == \"public.png\" || kMDItemContentTypeTree != public.image",
    "(kXVUserTags == *) || (kMDItemKeywords == *)",
    "(kXVUserTags == *) && (kMDItemXVUserTags != *)",
    "kMDItemStarRating == *",
    // Column scans, alone and beside indexed values.
    "kMDItemDisplayName == \"*cat*\"cd",
    "kMDItemDisplayName == \"b*\"cd",
    "kMDItemDisplayName == \"*12*\"cd",
    "kMDItemFSName == \"*.jpg\"c",
    "kMDItemFSName == \"Caf\u00e9*\"",
    "kMDItemFSName == \"cafe*\"cd",
    "kMDItemDisplayName != \"*a*\"c",
    "kMDItemFSName == \"cat\"cdw || kMDItemDisplayName == \"*trip\"cdw",
    "kMDItemFSName > \"M\" && kMDItemFSName <= \"c\"c",
    "kMDItemContentModificationDate > $time.now(-950400) && kMDItemContentModificationDate < $time.now(-86400)",
    "kMDItemContentModificationDate >= 21692800",
    "kNembicPalette == \"*.12.*\"",
    "(kMDItemContentTypeTree == \"public.image\") && (kNembicPalette != *)",
    // A subset's text: its own, then its parent's, each in parentheses.
    "((((kXVUserTags == \"beach\"cd) || (kMDItemKeywords == \"beach\"cd)) && (kMDItemSupportFileType != MDSystemFile))) && "
    "((kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile))",
    "((kMDItemStarRating >= 4 || kMDItemDisplayName == \"b*\"cd)) && ((kMDItemContentTypeTree == \"public.image\"))",
    "(kMDItemContentType == \"public.folder\") && (kMDItemSupportFileType != MDSystemFile) && "
    "(kMDItemDisplayName == \"*pic*\"cd)",
    // `*` over names, tags, keywords and comments; and what only the items hold.
    "(kMDItemDisplayName == \"*cat*\"cd || * == \"cat*\"cdw || kMDItemTextContent == \"cat*\"cdw)",
    "(* == \"*trip*\"cd)",
    "* == \"beach\"cdw",
    "* != \"garden\"cd",
    "* == \"Caf\u00e9\"w",
    "* == \"*pic*\"cd",
    "* != \"*a*\"cd && kMDItemStarRating != 4",
    "* == \"*12*\"cd && kMDItemContentModificationDate > $time.now(-950400)",
    "kMDItemDisplayName == \"cat*\"cdw || kMDItemXVUserTags == \"cat\"cd",
    "kMDItemComment == \"*trip*\"cd || kMDItemStarRating >= 5",
    "kMDItemFSSize > 100500 && kMDItemDisplayName == \"*a*\"cd",
};

class MDTableEvaluation : public ::testing::Test {
protected:
    static QString word(std::mt19937& random) { return kTableWords[qsizetype(random() % kTableWords.size())]; }

    static QStringList words(std::mt19937& random, size_t count)
    {
        QStringList out;
        for (size_t i = 0; i < count; ++i)
            out.append(word(random));
        return out;
    }

    static MDItemValues madeUp(int i, std::mt19937& random)
    {
        MDAttributeRegistry& r = MDAttributeRegistry::shared();
        MDItemValues v;
        const bool folder = i % 97 == 3;
        const QString name = i % 3 == 0 ? QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QChar(u'0'))
                                         : QStringLiteral("%1 %2 %3.jpg").arg(word(random), word(random)).arg(i);
        const MDValue nameValue = MDValue::text(name);
        v.set(r.idFor(u"kMDItemFSName"), nameValue);
        if (i % 11 != 5)
            v.set(r.idFor(u"kMDItemDisplayName"),
                  i % 7 == 2 ? MDValue::text(word(random) + u" pic "_qs + word(random)) : nameValue);
        static const char16_t* const types[] = {u"public.jpeg", u"public.png", u"public.heic"};
        const QString type = folder ? u"public.folder"_qs : QString::fromUtf16(types[i % 3]);
        v.set(r.idFor(u"kMDItemContentType"), MDValue::text(type));
        v.set(r.idFor(u"kMDItemContentTypeTree"),
              MDValue::textList(folder ? QStringList{type, u"public.item"_qs}
                                       : QStringList{type, u"public.image"_qs, u"public.item"_qs}));
        v.set(r.idFor(u"kMDItemKind"), MDValue::text(i % 3 == 0 ? u"JPEG image"_qs : u"Image"_qs));
        if (i % 2 == 0) {
            // Repeats and empty lists are kept as they come.
            const QStringList tags = i % 10 == 4 ? QStringList() : words(random, 1 + random() % 3);
            v.set(r.idFor(u"kXVUserTags"), MDValue::textList(tags));
            if (i % 8 != 0)
                v.set(r.idFor(u"kMDItemXVUserTags"), MDValue::textList(tags));
        }
        if (i % 5 == 0)
            v.set(r.idFor(u"kMDItemKeywords"), MDValue::textList(words(random, 1 + random() % 3)));
        switch (i % 9) {
        case 0: v.set(r.idFor(u"kMDItemStarRating"), MDValue::integer(i % 6)); break;
        case 1: v.set(r.idFor(u"kMDItemStarRating"), MDValue::real(0.5 * (i % 11))); break;
        case 2: v.set(r.idFor(u"kMDItemStarRating"), MDValue::text(u"4"_qs)); break;
        case 3: v.set(r.idFor(u"kMDItemStarRating"), MDValue::boolean(true)); break;
        default: break;
        }
        if (i % 50 == 1)
            v.set(r.idFor(u"kMDItemSupportFileType"), MDValue::text(u"MDSystemFile"_qs));
        // Seconds from 1970, around the test's now.
        v.set(r.idFor(u"kMDItemContentModificationDate"), MDValue::date(kNow - 1'500'000.0 + i * 600.0));
        v.set(r.idFor(u"kMDItemFSSize"), MDValue::integer(100'000 + i));
        if (i % 4 != 1)
            v.set(r.idFor(u"kNembicPalette"), MDValue::text(QStringLiteral("xs.%1.%2.t1700000000b").arg(i % 23).arg(i % 13)));
        if (i % 13 == 6)
            v.set(r.idFor(u"kMDItemComment"), MDValue::text(u"a trip to "_qs + word(random)));
        if (i % 17 == 8)
            v.set(r.idFor(u"kMDItemTextContent"), MDValue::text(words(random, 4).join(u' ')));
        return v;
    }

    void SetUp() override
    {
        std::mt19937 random(12);
        MDIndexChanges changes;
        for (int i = 0; i < kItems; ++i) {
            MDExtraction e{MDFileStamp{i, 0, 0, 1, quint64(i + 1)}, madeUp(i, random)};
            items.push_back(table.put(folderOf(i), QString::number(i), std::move(e), changes));
        }
        // Holes in every chunk.
        for (int i = 40; i < kItems; i += 300)
            table.remove(items[size_t(i)], changes);
        table.publish(changes);
    }

    static QString folderOf(int i) { return i % 4 == 0 ? u"/home/u/Pictures/trips"_qs : u"/home/u/Pictures"_qs; }

    // The evaluation's hits and the scan's, by item number; the scan in the order of scanOrder.
    static std::pair<QStringList, QStringList> both(const MDItemTable& table, const std::vector<MDItemRef>& scanOrder,
                                                    const MDQuery& query, const QStringList& scopes = {}, qsizetype max = 0)
    {
        QStringList evaluated, scanned;
        for (const MDItemRef& item : MDEvaluateTable(*table.snapshot(), query, scopes, max, kNow).items)
            evaluated.append(item->name());
        for (const MDItemRef& item : scanOrder) {
            if (max > 0 && scanned.size() == max)
                break;
            const bool inScope = scopes.isEmpty() || scopes.front() == u"/" || item->folder() == scopes.front()
                                 || item->folder().startsWith(scopes.front() + u'/');
            if (item->isIndexed() && inScope && query.matches(*item->values(), kNow))
                scanned.append(item->name());
        }
        return {evaluated, scanned};
    }
    std::pair<QStringList, QStringList> both(const MDQuery& query, const QStringList& scopes = {}, qsizetype max = 0) const
    {
        return both(table, items, query, scopes, max);
    }

    void expectEveryQueryAgrees(const char* step) const { expectEveryQueryAgrees(step, table, items); }
    static void expectEveryQueryAgrees(const char* step, const MDItemTable& table, const std::vector<MDItemRef>& scanOrder)
    {
        for (const char* text : kTableQueries) {
            const auto compiled = MDQuery::compile(QString::fromUtf8(text));
            ASSERT_TRUE(compiled.ok()) << text;
            const auto [evaluated, scanned] = both(table, scanOrder, *compiled.query);
            EXPECT_EQ(evaluated, scanned) << step << ": " << text;
            // A query that matches nothing or everything here would prove little.
            EXPECT_GT(scanned.size(), 0) << step << ": " << text;
        }
    }

    static constexpr int kItems = 3000;
    static constexpr double kNow = 1'000'000'000.0;
    MDItemTable table;
    std::vector<MDItemRef> items;
};

TEST_F(MDTableEvaluation, EveryQueryShapeAgreesWithTheScan)
{
    expectEveryQueryAgrees("made");
}

TEST_F(MDTableEvaluation, AgreesAfterValuesChange)
{
    // Tags move, names change, a display name stops being the name's, ratings change type.
    std::mt19937 random(99);
    MDIndexChanges changes;
    for (int i = 0; i < kItems; i += 7) {
        if (!items[size_t(i)]->isIndexed())
            continue;
        MDExtraction e{MDFileStamp{i, 1, 1, 1, quint64(i + 1)}, madeUp(i + 1, random)};
        table.put(folderOf(i), QString::number(i), std::move(e), changes);
    }
    table.publish(changes);
    expectEveryQueryAgrees("changed");
}

TEST_F(MDTableEvaluation, ScopesAndCountsCutTheSameHits)
{
    const auto compiled = MDQuery::compile(u"(kMDItemDisplayName == \"*cat*\"cd || * == \"cat*\"cdw)"_qs);
    ASSERT_TRUE(compiled.ok());
    for (const auto& [scope, max] : {std::pair{u"/home/u/Pictures/trips"_qs, qsizetype(0)},
                                     std::pair{u"/home/u/Pictures/trips"_qs, qsizetype(25)},
                                     std::pair{u"/"_qs, qsizetype(0)}, std::pair{u"/"_qs, qsizetype(900)},
                                     std::pair{QString(), qsizetype(1)}, std::pair{QString(), qsizetype(700)}}) {
        const QStringList scopes = scope.isEmpty() ? QStringList() : QStringList{scope};
        const auto [evaluated, scanned] = both(*compiled.query, scopes, max);
        EXPECT_EQ(evaluated, scanned) << scope.toStdString() << " " << max;
        EXPECT_FALSE(scanned.isEmpty());
    }
}

// The same items as a store's load gives them: a folder's run of items at a time, some names
// stored twice (the first kept, the second's slot taken by a later run), the attribute index and
// the columns made in bulk at the end; then changed and removed one by one as the crawl would.
TEST_F(MDTableEvaluation, AgreesWhenLoadedInBulkAndChangedAfter)
{
    std::mt19937 random(12);
    MDItemTable loaded;
    std::vector<MDItemRef> run;
    const auto loadRun = [&] {
        loaded.load(run);
        run.clear();
    };
    for (int i = 0; i < kItems; ++i) {
        const MDItemValues values = madeUp(i, random);
        if (!run.empty() && (run.front()->folder() != folderOf(i) || run.size() == 250))
            loadRun();
        run.push_back(std::make_shared<MDItem>(folderOf(i), QString::number(i), MDFileStamp{i, 0, 0, 1, quint64(i + 1)},
                                               values));
        if (i % 500 == 7)
            run.push_back(std::make_shared<MDItem>(folderOf(i), QString::number(i), MDFileStamp{}, MDItemValues()));
    }
    loadRun();
    loaded.finishLoad();
    MDIndexChanges changes;
    loaded.publish(changes);
    // The duplicates' slots were taken by later items: the order of the table is not the order
    // of loading for those, so the scan follows the table's own order.
    std::vector<MDItemRef> inTable;
    for (const auto& chunk : loaded.snapshot()->chunks) {
        for (const MDItemTable::Slot& slot : chunk->entries) {
            if (slot.item)
                inTable.push_back(slot.item);
        }
    }
    EXPECT_EQ(inTable.size(), size_t(kItems));
    EXPECT_EQ(loaded.count(), size_t(kItems));
    expectEveryQueryAgrees("loaded", loaded, inTable);

    std::mt19937 changing(99);
    for (int i = 0; i < kItems; i += 7) {
        MDExtraction e{MDFileStamp{i, 1, 1, 1, quint64(i + 1)}, madeUp(i + 1, changing)};
        loaded.put(folderOf(i), QString::number(i), std::move(e), changes);
    }
    for (int i = 40; i < kItems; i += 300)
        loaded.remove(loaded.find(folderOf(i), QString::number(i)), changes);
    loaded.publish(changes);
    expectEveryQueryAgrees("changed after the load", loaded, inTable);
}

} // namespace
