#include "documents/DocumentsFixture.h"
#include "documents/ZBDocCache.h"
#include "engines/ZBMDResultsWalk.h"
#include "platform/mdindex/index/MDIndex.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// The index half's walk over its query's items, shared out in spans among helpers: the same
// documents in the same order whatever the spans, each document at its first place only, excluded
// folders left out.

namespace {

using namespace DocumentsTest;

class MDResultsWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        for (const char* name : {"a.png", "b.png", "c.png", "d.png", "out/x.png", "out/deeper/y.png"})
            makeImage(path(name));
    }

    QString path(const QString& name) const { return _dir.path() + u'/' + name; }

    // Items outside the index: each call makes a new one, so two items can stand for one document
    // (as after a file's item was replaced). The same name twice in a list gives the same item.
    std::vector<MDItemRef> itemsOf(const QStringList& names)
    {
        std::vector<MDItemRef> items;
        for (const QString& name : names) {
            const bool another = name.endsWith(u'\'');
            const QString file = another ? name.chopped(1) : name;
            MDItemRef& item = another ? _other[file] : _items[file];
            if (!item)
                item = MDIndex::shared().itemForPath(path(file));
            EXPECT_TRUE(item) << file.toStdString();
            items.push_back(item);
        }
        return items;
    }

    QStringList namesOf(const ZBDocList& docs) const
    {
        QStringList names;
        for (const ZBDocRef& doc : docs)
            names.append(doc->filePath().mid(_dir.path().size() + 1));
        return names;
    }

    ZBMDResultsWalk walkOf(const std::vector<MDItemRef>& items, ZBDocIdentitySet& seen, qsizetype span)
    {
        ZBMDResultsWalk walk{items, _excluded, seen, [] { return true; }};
        walk.span = span;
        return walk;
    }

    QTemporaryDir _dir;
    ZBPathCacheExcludeSet _excluded{{path("out")}};
    std::map<QString, MDItemRef> _items, _other;
};

TEST_F(MDResultsWalkTest, SpansKeepTheOrderAndEachDocumentsFirstPlace)
{
    // A name with ' is another item of that file: the same document.
    const struct {
        const char* what;
        QStringList items;
        QStringList expected;
    } cases[] = {
        {"fewer items than a span", {"a.png", "b.png", "c.png"}, {"a.png", "b.png", "c.png"}},
        {"one item twice, across spans", {"a.png", "b.png", "c.png", "a.png", "d.png"}, {"a.png", "b.png", "c.png", "d.png"}},
        {"two items of one document, across spans", {"b.png", "c.png", "d.png", "a.png", "b.png'", "a.png'"},
         {"b.png", "c.png", "d.png", "a.png"}},
        {"the later place first in a span of its own", {"d.png", "c.png", "b.png", "a.png", "a.png'", "a.png"},
         {"d.png", "c.png", "b.png", "a.png"}},
        {"excluded folders left out", {"out/x.png", "a.png", "out/deeper/y.png", "out", "b.png"}, {"a.png", "out", "b.png"}},
        {"nothing but excluded", {"out/x.png", "out/deeper/y.png"}, {}},
    };
    for (const auto& c : cases) {
        // One span holds them all (the caller alone); a span of one item each (the helpers too).
        for (const qsizetype span : {qsizetype(ZBMDResultsWalk::kSpan), qsizetype(1)}) {
            SCOPED_TRACE(std::string(c.what) + ", span " + std::to_string(span));
            const std::vector<MDItemRef> items = itemsOf(c.items);
            // The helpers race for the duplicates: each round may place them in another order.
            for (int round = 0; round < 20; ++round) {
                ZBDocIdentitySet seen(1);
                ZBDocList docs;
                std::vector<quint32> foundAt;
                ZBMDResultsWalk walk = walkOf(items, seen, span);
                ASSERT_EQ(walk.walk(0, 0, docs, &foundAt), ZBMDResultsWalk::End::Walked);
                ASSERT_EQ(namesOf(docs), c.expected);
                ASSERT_EQ(foundAt.size(), size_t(docs.size()));
                for (size_t k = 0; k < foundAt.size(); ++k)
                    ASSERT_EQ(ZBDocCache::docFromMDItem(items[foundAt[k]]), docs[qsizetype(k)]) << k;
                EXPECT_EQ(seen.size(), size_t(docs.size()));
            }
        }
    }
}

// A pass walks what the query found since the last: the documents already appended are not
// appended again, and the published list the pass shares is left as it was.
TEST_F(MDResultsWalkTest, ALaterWalkAppendsOnlyWhatIsNew)
{
    const std::vector<MDItemRef> items = itemsOf({"a.png", "b.png", "c.png", "a.png'", "b.png", "d.png"});
    ZBDocIdentitySet seen(1);
    ZBDocList docs;
    ZBMDResultsWalk walk = walkOf(items, seen, 1);
    const std::vector<MDItemRef> firstBatch(items.begin(), items.begin() + 2);
    ZBMDResultsWalk first = walkOf(firstBatch, seen, 1);
    ASSERT_EQ(first.walk(0, 6, docs, nullptr), ZBMDResultsWalk::End::Walked);
    const ZBDocList published = docs;
    std::vector<quint32> foundAt;
    ASSERT_EQ(walk.walk(2, 6, docs, &foundAt), ZBMDResultsWalk::End::Walked);
    EXPECT_EQ(namesOf(docs), (QStringList{"a.png", "b.png", "c.png", "d.png"}));
    EXPECT_EQ(foundAt, (std::vector<quint32>{2, 5}));
    EXPECT_EQ(namesOf(published), (QStringList{"a.png", "b.png"}));
}

// Documents lacking a palette or a pixel size are counted once each; the walk gives up, appending
// nothing, once they reach the limit. A walk told to stop appends nothing either.
TEST_F(MDResultsWalkTest, TooManyLackingFactsOrAStopAppendNothing)
{
    const std::vector<MDItemRef> items = itemsOf({"a.png", "b.png", "a.png'", "c.png", "out/x.png"});
    for (const ZBDocRef& doc : {ZBDocCache::docFromMDItem(items[0]), ZBDocCache::docFromMDItem(items[1])})
        ASSERT_TRUE(ZBMDResultsWalk::lacksQueryFacts(*doc)) << "made without facts";
    const struct {
        qsizetype before;
        qsizetype limit;
        ZBMDResultsWalk::End end;
        qsizetype counted;
    } cases[] = {
        {0, 4, ZBMDResultsWalk::End::Walked, 3},
        {0, 3, ZBMDResultsWalk::End::TooManyLackFacts, 0},
        {2, 6, ZBMDResultsWalk::End::Walked, 3},
        {2, 4, ZBMDResultsWalk::End::TooManyLackFacts, 0},
    };
    for (const auto& c : cases) {
        for (const qsizetype span : {qsizetype(ZBMDResultsWalk::kSpan), qsizetype(1)}) {
            SCOPED_TRACE(std::to_string(c.before) + " before, limit " + std::to_string(c.limit) + ", span "
                         + std::to_string(span));
            ZBDocIdentitySet seen(1);
            ZBDocList docs;
            ZBMDResultsWalk walk = walkOf(items, seen, span);
            walk.countLacking = true;
            walk.lackingBefore = c.before;
            walk.lackingLimit = c.limit;
            ASSERT_EQ(walk.walk(0, 0, docs, nullptr), c.end);
            EXPECT_EQ(walk.lackingCounted, c.counted);
            EXPECT_EQ(docs.size(), c.end == ZBMDResultsWalk::End::Walked ? 3 : 0);
        }
    }

    ZBDocIdentitySet seen(1);
    ZBDocList docs;
    ZBMDResultsWalk stopped = walkOf(items, seen, 1);
    stopped.keepGoing = [] { return false; };
    EXPECT_EQ(stopped.walk(0, 0, docs, nullptr), ZBMDResultsWalk::End::Stopped);
    EXPECT_TRUE(docs.isEmpty());
}

} // namespace
