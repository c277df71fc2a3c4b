// Queries over the index answer what testing every item's values answers, while the values the
// index keeps by value (types, tags, keywords, rating) and in columns (names, display names,
// modification dates, palettes) change under it.

#include "IndexFixture.h"

#include "platform/mdindex/query/MDQuery.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace MDIndexTest;

namespace {

// Each reads at least one attribute the index keeps by value, most of them mixed with ones it
// does not, under every operator the browser writes.
const char* const kQueries[] = {
    "kMDItemXVUserTags == \"beach\"cd",
    "kMDItemXVUserTags == \"be*\"cd || kMDItemKeywords == \"be*\"cd",
    "kXVUserTags != \"beach\"cd && kMDItemKeywords != \"beach\"cd",
    "kMDItemXVUserTags == * || kMDItemKeywords == *",
    "kXVUserTags == * && kMDItemXVUserTags != *",
    "kMDItemStarRating >= 4",
    "kMDItemStarRating < 2 || kMDItemStarRating == *",
    "kMDItemStarRating != 3",
    "kMDItemContentTypeTree == \"public.image\" && kMDItemSupportFileType != MDSystemFile",
    "kMDItemContentTypeTree != public.image",
    "kMDItemContentType == \"public.png\" || kMDItemKind == \"*text*\"cd",
    "kMDItemDisplayName == \"*a*\"cd || * == \"beach*\"cdw",
    "* == \"*r*\"cd",
    "* != \"garden\"cd",
    "kMDItemContentType == \"public.folder\" && kMDItemDisplayName == \"*s*\"cd",
    // Names, display names, dates and palettes, with what only the item holds (comments, text).
    "kMDItemDisplayName == \"*caf*\"cd",
    "kMDItemDisplayName == \"Cafe*\"",
    "kMDItemDisplayName == \"caf\u00e9*\"c",
    "kMDItemFSName == \"*.PNG\"c",
    "kMDItemDisplayName != \"*o*\"c",
    "kMDItemDisplayName == \"holiday*\"cd || kMDItemFSName == \"holiday*\"cd",
    "* == \"*trip*\"cd",
    "* == \"snap\"cdw",
    "kMDItemDisplayName == \"*beach*\"cd || kMDItemTextContent == \"beach*\"cdw",
    "kMDItemContentModificationDate > 100000000 && kMDItemDisplayName == \"*a*\"cd",
    "kMDItemContentModificationDate < 100000000 || kMDItemFSSize == *",
    "kNembicPalette == \"*.12.*\"",
    "kMDItemContentTypeTree == \"public.image\" && kNembicPalette != *",
};

// Fixture for comparing two answers to the same query over one small tree: evaluated() asks the
// index, and tested() matches each item's own values one by one. A test alters the tree on disk,
// reports the change to the index, then runs the whole of kQueries both ways. The literal
// expectations beside those runs catch mistakes that both ways would share.
class MDIndexEvaluate : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.image(u"photos/a.png"_qs, QSize(4, 4));
        tree.image(u"photos/b.png"_qs, QSize(4, 4));
        tree.image(u"photos/dog.jpg"_qs, QSize(4, 4), "JPEG");
        // "beach" is a keyword here, not a tag, so dog.jpg must stay out of the kMDItemXVUserTags
        // answers. "garden" is found later by a query over any attribute.
        tree.keywords(u"photos/dog.jpg"_qs, {u"beach"_qs, u"pets"_qs}, {u"garden"_qs});
        tree.text(u"notes.txt"_qs, "beach");
        // The capital in "Beach" makes the "beach"cd queries depend on case being ignored.
        tree.storedAttribute(u"photos/a.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Beach"_qs, u"red"_qs});
        tree.storedAttribute(u"photos/a.png"_qs, u"kMDItemStarRating"_qs, 4);
        // The same word under kXVUserTags, a different attribute from kMDItemXVUserTags. Queries
        // on one must not answer for the other.
        tree.storedAttribute(u"notes.txt"_qs, u"kXVUserTags"_qs, QStringList{u"beach"_qs});
        tree.storedAttribute(u"notes.txt"_qs, u"kMDItemStarRating"_qs, 1.5);
        tree.image(u"trips/Caf\u00e9 \u00c9t\u00e9.png"_qs, QSize(4, 4));
        // Shares no word with the file name, so a match on "holiday" can come only from the stored
        // display name.
        tree.storedAttribute(u"photos/b.png"_qs, u"kMDItemDisplayName"_qs, u"Holiday Snap"_qs);
        tree.storedAttribute(u"photos/a.png"_qs, u"kNembicPalette"_qs, u"xs.12.40.t1700000000b"_qs);
        tree.storedAttribute(u"photos/dog.jpg"_qs, u"kMDItemComment"_qs, u"taken on the trip"_qs);
        // Created only once the tree is complete, so the first crawl finds all of the above
        // without any change being reported.
        index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
    }

    QStringList evaluated(const char* text) const
    {
        const auto compiled = MDQuery::compile(QString::fromUtf8(text));
        EXPECT_TRUE(compiled.ok()) << text;
        // A query that does not compile is recorded as a failure and gives an empty list.
        // ASSERT_TRUE cannot be used in a function that returns a value.
        if (!compiled.ok())
            return {};
        return relativePaths(index->evaluate(*compiled.query, {}, 0, 0).items, tree.root());
    }

    // What testing each item's own values gives.
    QStringList tested(const char* text) const
    {
        const auto compiled = MDQuery::compile(QString::fromUtf8(text));
        // The items to test come from the index itself, so an item it lost would be missing from
        // both answers. Only the literal expectations in the tests would show that.
        const auto everything = MDQuery::compile(u"kMDItemFSName == *"_qs);
        std::vector<MDItemRef> matching;
        for (const MDItemRef& item : index->evaluate(*everything.query, {}, 0, 0).items) {
            if (compiled.query->matches(*item->values(), 0))
                matching.push_back(item);
        }
        return relativePaths(matching, tree.root());
    }

    void expectEveryQueryAgrees(const char* step) const
    {
        // The paths are joined into one string, so a failure prints both lists whole. EXPECT lets
        // the remaining queries run after a mismatch.
        for (const char* text : kQueries)
            EXPECT_EQ(evaluated(text).join(u", "_qs).toStdString(), tested(text).join(u", "_qs).toStdString())
                << step << ": " << text;
    }

    void changed(const QString& relative)
    {
        // The change is only queued here and the update thread applies it. Without the flush, a
        // query could still see the old values.
        index->pathChanged(tree.path(relative));
        index->flush();
    }

    Tree tree;
    // Declared after the tree so that it is destroyed first, while the tree it indexes still
    // exists.
    std::unique_ptr<MDIndex> index;
};

TEST_F(MDIndexEvaluate, AgreesWithTheItemsThroughChangesRemovalsAndReturns)
{
    expectEveryQueryAgrees("crawled");
    EXPECT_EQ(evaluated("kMDItemXVUserTags == \"beach\"cd"), QStringList{u"photos/a.png"_qs});
    EXPECT_EQ(evaluated("kMDItemDisplayName == \"holiday*\"cd || kMDItemFSName == \"holiday*\"cd"),
              QStringList{u"photos/b.png"_qs});
    EXPECT_EQ(evaluated("kMDItemDisplayName == \"cafe*\"cd"), QStringList{u"trips/Caf\u00e9 \u00c9t\u00e9.png"_qs});
    // Without the c and d modifiers the accent counts: "Café Été.png" does not begin with "Cafe".
    EXPECT_EQ(evaluated("kMDItemDisplayName == \"Cafe*\""), QStringList());
    // dog.jpg matches through its comment, "taken on the trip", and the trips folder through its
    // name.
    EXPECT_EQ(evaluated("* == \"*trip*\"cd"), (QStringList{u"photos/dog.jpg"_qs, u"trips"_qs}));
    EXPECT_EQ(evaluated("kNembicPalette == \"*.12.*\""), QStringList{u"photos/a.png"_qs});

    // A display name and a palette change, and the display name becomes the name's text again.
    tree.storedAttribute(u"photos/a.png"_qs, u"kNembicPalette"_qs, u"xs.3.4.t1700000000b"_qs);
    tree.storedAttribute(u"photos/b.png"_qs, u"kMDItemDisplayName"_qs, u"b.png"_qs);
    tree.storedAttribute(u"photos/dog.jpg"_qs, u"kMDItemDisplayName"_qs, u"Holiday Dog"_qs);
    changed(u"photos/a.png"_qs);
    changed(u"photos/b.png"_qs);
    changed(u"photos/dog.jpg"_qs);
    expectEveryQueryAgrees("names and palettes changed");
    EXPECT_EQ(evaluated("kNembicPalette == \"*.12.*\""), QStringList());
    // "Holiday" has moved from b.png to dog.jpg, so an old display name left behind would add
    // b.png to this answer.
    EXPECT_EQ(evaluated("kMDItemDisplayName == \"holiday*\"cd"), QStringList{u"photos/dog.jpg"_qs});

    // A tag moves from one file to another, and a rating changes.
    tree.storedAttribute(u"photos/a.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"red"_qs});
    // The repeated tag must still give b.png once in the answer.
    tree.storedAttribute(u"photos/b.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"beach"_qs, u"beach"_qs});
    tree.storedAttribute(u"photos/a.png"_qs, u"kMDItemStarRating"_qs, 2);
    changed(u"photos/a.png"_qs);
    changed(u"photos/b.png"_qs);
    expectEveryQueryAgrees("tags moved");
    EXPECT_EQ(evaluated("kMDItemXVUserTags == \"beach\"cd"), QStringList{u"photos/b.png"_qs});
    // a.png went from 4 to 2 and notes.txt has 1.5, so no item is left at 4 or above.
    EXPECT_EQ(evaluated("kMDItemStarRating >= 4"), QStringList());

    // Removed, then a different file under the same name.
    ASSERT_TRUE(QFile::remove(tree.path(u"photos/b.png"_qs)));
    index->pathRemoved(tree.path(u"photos/b.png"_qs));
    index->flush();
    expectEveryQueryAgrees("removed");
    EXPECT_EQ(evaluated("kMDItemXVUserTags == \"beach\"cd"), QStringList());

    tree.image(u"photos/b.png"_qs, QSize(6, 6));
    tree.storedAttribute(u"photos/b.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"garden"_qs});
    changed(u"photos/b.png"_qs);
    expectEveryQueryAgrees("returned");
    // b.png matches by its new tag. dog.jpg has held "garden" since SetUp.
    EXPECT_EQ(evaluated("* == \"garden\"cd"), (QStringList{u"photos/b.png"_qs, u"photos/dog.jpg"_qs}));
    EXPECT_EQ(evaluated("kMDItemXVUserTags == *"), (QStringList{u"photos/a.png"_qs, u"photos/b.png"_qs}));

    // Every item dropped and crawled again.
    index->rebuild();
    // The crawl after a rebuild runs in the background, and comparing before it ends would test a
    // partly filled index.
    ASSERT_TRUE(index->waitUntilReady(std::chrono::seconds(30)));
    expectEveryQueryAgrees("rebuilt");
}

TEST_F(MDIndexEvaluate, AgreesWhenLoadedFromTheStore)
{
    // The old index object lives until the assignment below has built its successor, so it is
    // stopped first to keep two from running over one tree.
    index->stop();
    index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    expectEveryQueryAgrees("restarted");
    EXPECT_EQ(evaluated("kMDItemStarRating < 2"), QStringList{u"notes.txt"_qs});
}

TEST_F(MDIndexEvaluate, ScopesAndTheCountStillApply)
{
    const auto compiled = MDQuery::compile(u"kMDItemContentTypeTree == \"public.image\""_qs);
    ASSERT_TRUE(compiled.ok());
    // trips holds an image too, so its absence shows that the scope was applied.
    EXPECT_EQ(relativePaths(index->evaluate(*compiled.query, {tree.path(u"photos"_qs)}, 0, 0).items, tree.root()),
              (QStringList{u"photos/a.png"_qs, u"photos/b.png"_qs, u"photos/dog.jpg"_qs}));
    // The third argument caps the number of items: 2 cuts the three images to two, while the 0
    // above returns them all.
    EXPECT_EQ(index->evaluate(*compiled.query, {tree.path(u"photos"_qs)}, 2, 0).items.size(), 2u);
    // A scope that matches no folder gives nothing, unlike an empty scope list, which searches
    // everything.
    EXPECT_TRUE(index->evaluate(*compiled.query, {tree.path(u"elsewhere"_qs)}, 0, 0).items.empty());
}

} // namespace
