// The first crawl: what is indexed and skipped, and the attributes read from the files.

#include "IndexFixture.h"
#include "support/TestImages.h"

#include "platform/mdindex/index/MDAttributeIds.h"
#include "platform/mdindex/index/MDCrawler.h"
#include "platform/mdindex/index/MDFileStat.h"
#include "platform/mdindex/query/MDArena.h"
#include "platform/mdindex/query/MDQuery.h"
#include "platform/mdindex/query/MDValue.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace MDIndexTest;

namespace {

// Builds small folder trees on disk, crawls them, and compares the index's items with what was
// written into the files. The fixture makes one tree and finishes its first crawl before each test
// body runs; its "private" folder is excluded, so files a test adds there later are read on demand
// by itemForPath or itemForEntry. Tests that need other contents before the first crawl make a
// tree of their own. Two of the listing tests bypass the index and call MDCrawler::visit, to see a
// single folder's listing and the number of reads it took.
class MDIndexCrawl : public ::testing::Test {
protected:
    // The files must be in place before the crawl at the end. Of the ten entries made, four become
    // items: "photos", its two pictures and "notes.txt". The others each stand for one reason to
    // be left out: a hidden folder, a hidden file, a ".noindex" folder and an excluded path. A
    // failed ASSERT here makes gtest skip the test body, so tests may use the index without
    // checking it.
    void SetUp() override
    {
        tree.image(u"photos/cat.png"_qs, QSize(40, 30));
        tree.image(u"photos/dog.jpg"_qs, QSize(64, 48), "JPEG");
        // The two lists share "garden" on purpose: the header's keywords are expected merged as
        // pets, garden, summer, with the repeat dropped and the first list leading.
        tree.keywords(u"photos/dog.jpg"_qs, {u"pets"_qs, u"garden"_qs}, {u"garden"_qs, u"summer"_qs});
        tree.storedAttribute(u"photos/cat.png"_qs, u"kMDItemStarRating"_qs, qint64(4));
        tree.storedAttribute(u"photos/cat.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Red"_qs, u"Blue"_qs});
        tree.text(u"notes.txt"_qs, "a plain note about indexing\n");
        tree.image(u".hidden/secret.png"_qs, QSize(4, 4));
        tree.text(u"photos/.dotfile"_qs, "x");
        tree.image(u"skip.noindex/inside.png"_qs, QSize(4, 4));
        tree.image(u"private/mine.png"_qs, QSize(4, 4));
        index = tree.index({tree.path(u"private"_qs)});
        ASSERT_TRUE(startAndWait(*index));
    }

    // Gives an invalid QVariant when the path has no item, so a check that an attribute is absent
    // means something only beside another check that finds a value on the same item, as the ones
    // for notes.txt do.
    QVariant value(const QString& relative, const char* attribute) const
    {
        const MDItemRef item = index->indexedItemForPath(tree.path(relative));
        return item ? item->valueForAttribute(QString::fromLatin1(attribute)) : QVariant();
    }

    // Declared before the index, so it is destroyed after it: the index is gone before the tree it
    // watches over.
    Tree tree;
    std::unique_ptr<MDIndex> index;
};

TEST_F(MDIndexCrawl, IndexesVisibleFilesAndFoldersAndSkipsTheRest)
{
    // The pattern `*` matches whatever has a value, and a crawled item has a name, so this query
    // lists the whole index. The tree's root is not among the results, which is why the count
    // below is 4.
    const auto all = MDQuery::compile(u"kMDItemFSName == *"_qs);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(relativePaths(index->evaluate(*all.query).items, tree.root()),
              (QStringList{u"notes.txt"_qs, u"photos"_qs, u"photos/cat.png"_qs, u"photos/dog.jpg"_qs}));
    EXPECT_EQ(index->count(), 4);
    EXPECT_TRUE(index->isExcluded(tree.path(u"private/mine.png"_qs)));
    EXPECT_TRUE(index->isExcluded(tree.path(u"skip.noindex/inside.png"_qs)));
    EXPECT_TRUE(index->isExcluded(tree.path(u".hidden"_qs)));
    // This file was never made: exclusion is decided from the path, not from what is on disk. A
    // path outside the indexed root counts as excluded too, as the next check shows.
    EXPECT_FALSE(index->isExcluded(tree.path(u"photos/new.png"_qs)));
    EXPECT_TRUE(index->isExcluded(u"/somewhere/else.png"_qs));
}

TEST_F(MDIndexCrawl, ReadsTheAttributesOfEachKindOfFile)
{
    EXPECT_EQ(value(u"photos/cat.png"_qs, "kMDItemPixelWidth"), QVariant(qint64(40)));
    EXPECT_EQ(value(u"photos/cat.png"_qs, "kMDItemPixelHeight"), QVariant(qint64(30)));
    EXPECT_EQ(value(u"photos/dog.jpg"_qs, "kMDItemPixelWidth"), QVariant(qint64(64)));
    EXPECT_EQ(value(u"photos/cat.png"_qs, "kMDItemContentType").toString(), u"public.png"_qs);
    EXPECT_TRUE(value(u"photos/dog.jpg"_qs, "kMDItemContentTypeTree").toStringList().contains(u"public.image"_qs));
    EXPECT_TRUE(value(u"photos"_qs, "kMDItemContentTypeTree").toStringList().contains(u"public.folder"_qs));
    EXPECT_FALSE(value(u"photos/dog.jpg"_qs, "kMDItemKind").toString().isEmpty());
    EXPECT_EQ(value(u"photos/dog.jpg"_qs, "kMDItemKeywords").toStringList(),
              (QStringList{u"pets"_qs, u"garden"_qs, u"summer"_qs}));
    EXPECT_EQ(value(u"photos/cat.png"_qs, "kMDItemStarRating"), QVariant(qint64(4)));
    EXPECT_EQ(value(u"photos/cat.png"_qs, "kMDItemXVUserTags").toStringList(), (QStringList{u"Red"_qs, u"Blue"_qs}));
    EXPECT_EQ(value(u"notes.txt"_qs, "kMDItemTextContent").toString(), u"a plain note about indexing\n"_qs);
    // The note's 27 characters and its newline, one byte each, make 28.
    EXPECT_EQ(value(u"notes.txt"_qs, "kMDItemFSSize"), QVariant(qint64(28)));
    EXPECT_EQ(value(u"notes.txt"_qs, "kMDItemFSName").toString(), u"notes.txt"_qs);
    EXPECT_EQ(value(u"notes.txt"_qs, "kMDItemDisplayName").toString(), u"notes.txt"_qs);
    EXPECT_EQ(value(u"notes.txt"_qs, "kMDItemPath").toString(), tree.path(u"notes.txt"_qs));
    // An ordinary file has no value here at all, rather than one that says it is not a system
    // file. In the same way a text file has no pixel width, not a width of 0.
    EXPECT_FALSE(value(u"notes.txt"_qs, "kMDItemSupportFileType").isValid());
    EXPECT_FALSE(value(u"notes.txt"_qs, "kMDItemPixelWidth").isValid());

    // The file was written moments ago, so its date must lie within ten minutes of now. The
    // difference is taken without its sign, so a date in the future fails as well.
    const QDateTime modified = value(u"notes.txt"_qs, "kMDItemContentModificationDate").toDateTime();
    EXPECT_LT(qAbs(modified.secsTo(QDateTime::currentDateTimeUtc())), 600);
    EXPECT_TRUE(value(u"notes.txt"_qs, "kMDItemFSCreationDate").toDateTime().isValid());
}

// Tags other desktop programs keep in "user.xdg.tags" are the file's keywords, beside its image
// header's; a file the tag store tagged carries them as its own tags, and its copy is not read.
TEST(MDIndexCrawlDesktopTags, TagsOfOtherProgramsAreKeywords)
{
    Tree tree;
    tree.image(u"elsewhere.jpg"_qs, QSize(64, 48), "JPEG");
    tree.keywords(u"elsewhere.jpg"_qs, {u"garden"_qs}, {});
    tree.image(u"plain.png"_qs, QSize(8, 6));
    tree.image(u"ours.png"_qs, QSize(8, 6));
    tree.storedAttribute(u"ours.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Red"_qs});
    const auto setDesktopTags = [&](const QString& relative, const QByteArray& value) {
        ASSERT_EQ(ExtendedAttributes::set(tree.path(relative), u"xdg.tags"_qs, value), 0);
    };
    // Covers the ways a list can be untidy: a space after a comma, a tag the header already has,
    // and a comma at the end. The header's "garden" comes first, then "harbour" without its space
    // and "boat"; the second "garden" and the empty piece after the last comma add nothing.
    setDesktopTags(u"elsewhere.jpg"_qs, "harbour, garden,boat,");
    setDesktopTags(u"plain.png"_qs, "Mañana");
    setDesktopTags(u"ours.png"_qs, "Red");
    const std::unique_ptr<MDIndex> index = tree.index({});
    ASSERT_TRUE(startAndWait(*index));
    // The text "no item" keeps a file that was not indexed apart from one without keywords. The
    // check on ours.png expects an empty list, which a missing item would otherwise satisfy.
    const auto keywords = [&](const QString& relative) {
        const MDItemRef item = index->indexedItemForPath(tree.path(relative));
        return item ? item->valueForAttribute(u"kMDItemKeywords"_qs).toStringList() : QStringList{u"no item"_qs};
    };
    EXPECT_EQ(keywords(u"elsewhere.jpg"_qs), (QStringList{u"garden"_qs, u"harbour"_qs, u"boat"_qs}));
    // The index keeps texts decomposed, as it compares them.
    EXPECT_EQ(keywords(u"plain.png"_qs), QStringList{u"Mañana"_qs.normalized(QString::NormalizationForm_D)});
    EXPECT_EQ(keywords(u"ours.png"_qs), QStringList());
}

// Tags and comments are user text, whether other programs keep them in attributes or the image
// header holds them: a U+FEFF in them is a character, even at the start.
TEST(MDIndexCrawlDesktopTags, AU_FEFFInTagsAndCommentsIsKept)
{
    // The three bytes EF BB BF are U+FEFF in UTF-8. In the last row the literal is split before
    // "d" because a hex escape in C++ takes every hex digit that follows it, and "d" is one:
    // joined, the compiler would read BFD as a single value. "R" in the row above is no hex digit,
    // so it needs no split.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } rows[] = {
        {"lone", "\xef\xbb\xbf", QString(QChar(0xFEFF))},
        {"leading", "\xef\xbb\xbfRed", u"\uFEFFRed"_qs},
        {"inside", "Re\xef\xbb\xbf" "d", u"Re\uFEFFd"_qs},
    };
    Tree tree;
    for (const auto& row : rows) {
        // Each row makes two files, so that each source is tested alone: a PNG whose text is only
        // in extended attributes, and a JPEG whose text is only in its header. The JPEG gets the
        // same word in both keyword lists and is expected to show it once.
        const QString attributed = QString::fromLatin1(row.name) + u".png"_qs;
        tree.image(attributed, QSize(8, 6));
        ASSERT_EQ(ExtendedAttributes::set(tree.path(attributed), u"xdg.tags"_qs, row.bytes), 0);
        ASSERT_EQ(ExtendedAttributes::set(tree.path(attributed), u"xdg.comment"_qs, row.bytes), 0);
        const QString headed = QString::fromLatin1(row.name) + u".jpg"_qs;
        tree.image(headed, QSize(8, 6), "JPEG");
        tree.keywords(headed, {row.text}, {row.text});
    }
    const std::unique_ptr<MDIndex> index = tree.index({});
    ASSERT_TRUE(startAndWait(*index));
    for (const auto& row : rows) {
        const MDItemRef attributed = index->indexedItemForPath(tree.path(QString::fromLatin1(row.name) + u".png"_qs));
        ASSERT_TRUE(attributed) << row.name;
        EXPECT_EQ(attributed->valueForAttribute(u"kMDItemKeywords"_qs).toStringList(), QStringList{row.text}) << row.name;
        EXPECT_EQ(attributed->valueForAttribute(u"kMDItemFinderComment"_qs).toString(), row.text) << row.name;
        const MDItemRef headed = index->indexedItemForPath(tree.path(QString::fromLatin1(row.name) + u".jpg"_qs));
        ASSERT_TRUE(headed) << row.name;
        EXPECT_EQ(headed->valueForAttribute(u"kMDItemKeywords"_qs).toStringList(), QStringList{row.text}) << row.name << " in the header";
    }
}

// A file's comment, as file managers keep it in "user.xdg.comment", is its comment attribute, so
// a search of the text in any attribute finds it.
TEST(MDIndexCrawlDesktopComment, TheCommentOfFileManagersIsIndexedAndFound)
{
    Tree tree;
    tree.image(u"dusk.png"_qs, QSize(8, 6));
    // This picture has no comment. Exactly one hit below therefore shows that the queries pick out
    // the commented file and do not simply return every image.
    tree.image(u"noon.png"_qs, QSize(8, 6));
    ASSERT_EQ(ExtendedAttributes::set(tree.path(u"dusk.png"_qs), u"xdg.comment"_qs, "Harbour at dusk"), 0);
    const std::unique_ptr<MDIndex> index = tree.index({});
    ASSERT_TRUE(startAndWait(*index));
    const MDItemRef item = index->indexedItemForPath(tree.path(u"dusk.png"_qs));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->valueForAttribute(u"kMDItemFinderComment"_qs).toString(), u"Harbour at dusk"_qs);
    for (const char* query : {"* == \"dusk*\"cdw", "kMDItemFinderComment == \"*harbour*\"cd"}) {
        const auto compiled = MDQuery::compile(QString::fromUtf8(query));
        ASSERT_TRUE(compiled.ok()) << query;
        const auto found = index->evaluate(*compiled.query, {}, 0).items;
        ASSERT_EQ(found.size(), 1u) << query;
        EXPECT_EQ(found.front()->path(), tree.path(u"dusk.png"_qs)) << query;
    }
}

TEST_F(MDIndexCrawl, QueriesHonourScopesAndMaximumCount)
{
    // An empty scope list searches everywhere and a maxCount of 0 sets no limit. The tree holds
    // two indexed images, so the image query gives 2, or 1 when cut at one. A scope matches whole
    // folder names: "phot" finds nothing although "photos" begins with it, while a slash at the
    // end or a second scope that does not exist changes nothing. The path pattern gives 2 because
    // the folder's own path has no slash after "photos".
    struct Case {
        const char* query;
        QStringList scopes;
        qsizetype maxCount;
        qsizetype expected;
    } cases[] = {
        {"kMDItemContentTypeTree == \"public.image\"", {}, 0, 2},
        {"kMDItemContentTypeTree == \"public.image\"", {tree.path(u"photos"_qs)}, 0, 2},
        {"kMDItemContentTypeTree == \"public.image\"", {tree.path(u"photos"_qs)}, 1, 1},
        {"kMDItemContentTypeTree == \"public.image\"", {tree.path(u"phot"_qs)}, 0, 0},
        {"kMDItemContentTypeTree == \"public.image\"", {tree.path(u"photos/"_qs), tree.path(u"elsewhere"_qs)}, 0, 2},
        {"kMDItemFSName == \"*CAT*\"c", {}, 0, 1},
        {"kMDItemStarRating >= 4", {}, 0, 1},
        {"kMDItemXVUserTags == \"red\"c", {}, 0, 1},
        {"kMDItemKeywords == \"summer\"", {}, 0, 1},
        {"kMDItemTextContent == \"*indexing*\"", {}, 0, 1},
        {"kMDItemPath == \"*/photos/*\"", {}, 0, 2},
        {"kMDItemContentTypeTree == \"public.image\"", {tree.root()}, 0, 2},
    };
    for (const Case& c : cases) {
        const auto compiled = MDQuery::compile(QString::fromUtf8(c.query));
        ASSERT_TRUE(compiled.ok()) << c.query;
        EXPECT_EQ(qsizetype(index->evaluate(*compiled.query, c.scopes, c.maxCount).items.size()), c.expected)
            << c.query << " in " << c.scopes.join(u',').toStdString();
    }
}

TEST_F(MDIndexCrawl, ItemForPathGivesTheIndexedItemOrOneReadNow)
{
    const MDItemRef indexed = index->itemForPath(tree.path(u"photos/cat.png"_qs));
    ASSERT_TRUE(indexed);
    // These compare pointers, not values: a slash at the end or a detour through ".." must lead to
    // the very item the index holds, not to an equal one read again.
    EXPECT_EQ(indexed, index->itemForPath(tree.path(u"photos/cat.png"_qs) + u'/'));
    EXPECT_EQ(indexed, index->indexedItemForPath(tree.path(u"photos/../photos/cat.png"_qs)));

    // An excluded file is read on request, at the cost of exactly one extraction, and the result
    // is handed out without entering the index: the lookup of indexed items further down still
    // finds nothing.
    const quint64 before = index->extractionCount();
    const MDItemRef unindexed = index->itemForPath(tree.path(u"private/mine.png"_qs));
    ASSERT_TRUE(unindexed);
    EXPECT_EQ(index->extractionCount(), before + 1);
    EXPECT_EQ(unindexed->valueForAttribute(u"kMDItemPixelWidth"_qs), QVariant(qint64(4)));
    EXPECT_EQ(unindexed->path(), tree.path(u"private/mine.png"_qs));
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"private/mine.png"_qs)));

    EXPECT_FALSE(index->itemForPath(tree.path(u"photos/missing.png"_qs)));
}

// A walk holding a folder open asks for each entry by its name there: the item must be the one a
// lookup by path gives, whatever the entry is, and the index's own item for a file it holds.
TEST_F(MDIndexCrawl, ItemForAnEntryOfAnOpenFolderIsTheItemOfItsPath)
{
    // These are added after the crawl and inside the excluded folder, so both lookups have to read
    // them from disk. Together they cover stored attributes, plain text, a name outside ASCII, a
    // folder and a symbolic link.
    tree.image(u"private/tagged.png"_qs, QSize(12, 8));
    tree.storedAttribute(u"private/tagged.png"_qs, u"kMDItemStarRating"_qs, qint64(3));
    tree.storedAttribute(u"private/tagged.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Green"_qs});
    tree.text(u"private/notes.txt"_qs, "plain words\n");
    tree.image(u"private/Ünïcödé 写真.jpg"_qs, QSize(6, 4), "JPEG");
    ASSERT_TRUE(QDir().mkpath(tree.path(u"private/album"_qs)));
    ASSERT_TRUE(QFile::link(tree.path(u"private/tagged.png"_qs), tree.path(u"private/shortcut.png"_qs)));

    // The attribute names are compared before the values, since the loop walks only the names of
    // the item found by path: an attribute that only the other item has would go unnoticed there.
    const auto same = [](const MDItemRef& byEntry, const MDItemRef& byPath, const QString& what) {
        ASSERT_TRUE(byEntry) << qPrintable(what);
        ASSERT_TRUE(byPath) << qPrintable(what);
        EXPECT_EQ(byEntry->folder(), byPath->folder()) << qPrintable(what);
        EXPECT_EQ(byEntry->name(), byPath->name()) << qPrintable(what);
        EXPECT_EQ(byEntry->stamp(), byPath->stamp()) << qPrintable(what);
        const QStringList names = byPath->attributeNames();
        EXPECT_EQ(byEntry->attributeNames(), names) << qPrintable(what);
        for (const QString& attribute : names)
            EXPECT_EQ(byEntry->valueForAttribute(attribute), byPath->valueForAttribute(attribute))
                << qPrintable(what) << " " << qPrintable(attribute);
    };

    const struct {
        const char* relative;
        const char* attribute;   // one the entry's kind must have
    } cases[] = {
        {"private/tagged.png", "kMDItemXVUserTags"},
        {"private/notes.txt", "kMDItemFSSize"},
        {"private/album", "kMDItemContentTypeTree"},
        {"private/shortcut.png", "kMDItemFSName"},
        {"private/Ünïcödé 写真.jpg", "kMDItemFSName"},
        {"photos/cat.png", "kMDItemStarRating"},
    };
    // The entry as a walk of the open folder meets it; a name not listed stands for one gone since.
    const auto entryAt = [](const MDOpenFolder& open, const QString& name, const QByteArray& gone) {
        QString listed;
        for (const MDDirEntry& entry : open.entries()) {
            open.readName(entry, listed);
            if (listed == name)
                return open.at(entry);
        }
        // The entry is a placeholder whose name is replaced by a pointer into `gone`, which is not
        // copied. That array must live for as long as the result is used; the caller below passes
        // a temporary, which lasts until the end of the statement that makes the lookup.
        MDEntryAt at = open.at({0, 0, FolderEntries::Unknown});
        at.name = gone.constData();
        return at;
    };
    for (const auto& c : cases) {
        const QString path = tree.path(QString::fromUtf8(c.relative));
        // Splits at the last slash, so "private/album" under the root gives the folder ending in
        // "private" and the name "album". The folder keeps no slash at its end, hence the extra 1
        // when the name is cut out.
        const QString folder = path.left(path.lastIndexOf(u'/'));
        const QString name = path.mid(folder.size() + 1);
        const MDOpenFolder open(folder);
        ASSERT_EQ(open.error(), 0) << c.relative;
        const MDEntryAt at = entryAt(open, name, {});
        ASSERT_EQ(QFile::decodeName(at.name), name) << c.relative;
        // Both items are asked for in the same mode, as an item read without its contents may hold
        // fewer attributes than a full one. The attribute named in each case must therefore be one
        // that is present in both modes.
        for (const MDExtractor::Contents contents : {MDExtractor::Contents::Read, MDExtractor::Contents::Skipped}) {
            const MDItemRef byEntry = index->itemForEntry(at, folder, name, path, contents);
            same(byEntry, index->itemForPath(path, contents), QString::fromUtf8(c.relative));
            // A failed ASSERT inside the lambda leaves only the lambda, so the pointer has to be
            // checked again before it is used here. The check after it makes sure the two items
            // did not agree merely by both holding too little.
            ASSERT_TRUE(byEntry);
            EXPECT_TRUE(byEntry->valueForAttribute(QString::fromLatin1(c.attribute)).isValid()) << c.relative;
        }
    }
    const QString photos = tree.path(u"photos"_qs);
    const MDOpenFolder open(photos);
    // The index's own item, not a copy read again.
    const QString cat = tree.path(u"photos/cat.png"_qs);
    EXPECT_EQ(index->itemForEntry(entryAt(open, u"cat.png"_qs, {}), photos, u"cat.png"_qs, cat),
              index->indexedItemForPath(cat));
    // An entry removed since the listing has no item.
    EXPECT_FALSE(index->itemForEntry(entryAt(open, u"gone.png"_qs, "gone.png"), photos, u"gone.png"_qs,
                                     tree.path(u"photos/gone.png"_qs)));
}

// Read now from a folder the index leaves out, so the crawled tree stays as the other tests expect.
TEST_F(MDIndexCrawl, PhotoFormatsHaveTheirPixelSize)
{
    const QString source = tree.path(u"private/source.png"_qs);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(source));
    for (const char* name : {"photo.jpg", "photo.heic", "photo.avif", "photo.webp", "photo.tif"}) {
        const QString path = tree.path(u"private/"_qs + QLatin1String(name));
        // HEIC and AVIF are encoded by the test helper from the PNG saved above, which is why that
        // file must be written first. The other formats are saved by Qt, which picks the writer
        // from the file name's suffix.
        if (path.endsWith(u".heic"_qs) || path.endsWith(u".avif"_qs)) {
            const QString failure = VoskTest::encodeHeif(source, path);
            ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
        } else {
            ASSERT_TRUE(picture.save(path)) << name << ": no image plugin writes it";
        }
        const MDItemRef item = index->itemForPath(path);
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelWidth"_qs), QVariant(qint64(300))) << name;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelHeight"_qs), QVariant(qint64(200))) << name;
        EXPECT_TRUE(item->valueForAttribute(u"kMDItemContentTypeTree"_qs).toStringList().contains(u"public.image"_qs))
            << name;
    }
}

// A phone stores a portrait photo wide with an orientation that turns it: size and shape filters
// must see it as it is shown.
TEST_F(MDIndexCrawl, RotatedPhotosHaveTheirDisplayedSize)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // In orientations 5 to 8 the picture is shown with its sides exchanged, so 300 by 200 becomes
    // 200 by 300. Orientations 1, 3 and 4 only mirror it, turn it upside down or leave it alone,
    // and keep the size. Unequal sides are needed for the exchange to show.
    const struct {
        int orientation;
        qint64 width;
        qint64 height;
    } cases[] = {{1, 300, 200}, {3, 300, 200}, {4, 300, 200}, {5, 200, 300}, {6, 200, 300}, {7, 200, 300}, {8, 200, 300}};
    for (const auto& c : cases) {
        const QString path = tree.path(u"private/rotated-%1.jpg"_qs.arg(c.orientation));
        ASSERT_TRUE(picture.save(path, "JPEG"));
        ASSERT_TRUE(VoskTest::setJpegOrientation(path, c.orientation));
        const MDItemRef item = index->itemForPath(path);
        ASSERT_TRUE(item) << c.orientation;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelWidth"_qs), QVariant(c.width)) << c.orientation;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelHeight"_qs), QVariant(c.height)) << c.orientation;
    }
}

// Small files are parsed from one read and a JPEG from its head; larger files of other kinds from
// the file itself. Each way gives the size as displayed and the keywords.
TEST_F(MDIndexCrawl, LargePhotosHaveTheirSizeAndKeywordsToo)
{
    QImage noise(1000, 800, QImage::Format_RGB32);
    // Noise barely compresses, which keeps both files large. The sequence wraps around at 32 bits,
    // which is well defined for unsigned numbers, and its fixed seed draws the same picture in
    // every run. A line can be filled as quint32 because Format_RGB32 uses four bytes a pixel.
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = (seed = seed * 1664525u + 1013904223u);
    }
    for (const char* format : {"JPEG", "PNG"}) {
        const QString relative = u"private/large.%1"_qs.arg(QString::fromLatin1(format).toLower());
        const QString path = tree.path(relative);
        ASSERT_TRUE(noise.save(path, format, 100));
        const bool turned = QByteArray(format) == "JPEG";
        // Only the JPEG is turned, so its 1000 by 800 must come back as 800 by 1000 while the PNG
        // keeps its sides. The keywords are written after the orientation, and both must be found
        // in the same file.
        if (turned) {
            ASSERT_TRUE(VoskTest::setJpegOrientation(path, 6));
        }
        tree.keywords(relative, {u"noise"_qs}, {u"static"_qs});
        // Guards the test itself: should an encoder produce a smaller file, the case would no
        // longer exercise the reading of large ones, and this fails instead of passing for the
        // wrong reason.
        ASSERT_GT(QFileInfo(path).size(), 256 * 1024) << format;
        const MDItemRef item = index->itemForPath(path);
        ASSERT_TRUE(item) << format;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelWidth"_qs), QVariant(qint64(turned ? 800 : 1000))) << format;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemPixelHeight"_qs), QVariant(qint64(turned ? 1000 : 800))) << format;
        EXPECT_EQ(item->valueForAttribute(u"kMDItemKeywords"_qs).toStringList(), (QStringList{u"noise"_qs, u"static"_qs}))
            << format;
    }
}

// One walker lists every folder in turn, keeping its room between them: a folder longer than one
// read of the kernel's listing is listed whole, and a short one after it gets only its own names.
TEST(MDIndexCrawlListing, FoldersLongerThanOneReadAndShortOnesAfterAreListedExactly)
{
    Tree tree;
    QStringList expected;
    // In UTF-8 the stem takes 146 bytes, as each "é" takes two, and the number adds one to three.
    // Each name stays below the usual limit of 255 bytes, while 400 of them come to over 59,000
    // bytes of names alone.
    const QString stem = QString(140, u'n') + u"été-"_qs;
    for (int i = 0; i < 400; ++i) {
        const QString relative = u"long/"_qs + stem + QString::number(i);
        tree.text(relative, "");
        expected.append(relative);
    }
    for (const char* name : {"short/a", "short/b"}) {
        tree.text(QString::fromLatin1(name), "x");
        expected.append(QString::fromLatin1(name));
    }
    expected.append({u"long"_qs, u"short"_qs});
    expected.sort();
    // The 1 asks for a single walker, so the same one lists both folders and any name left over
    // from the long one would turn up in the short one.
    const std::unique_ptr<MDIndex> index = tree.index({}, 1);
    ASSERT_TRUE(startAndWait(*index));
    const auto all = MDQuery::compile(u"kMDItemFSName == *"_qs);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(relativePaths(index->evaluate(*all.query).items, tree.root()), expected);
}

// A folder of many new photographs is read on several threads at once: each entry is read once,
// its own values stay with its own name, in the listing's order, whether or not the walk's values
// come from the index's arena; a small folder beside it is read as before.
TEST(MDIndexCrawlListing, EveryEntryOfALargeNewFolderIsReadOnceWithItsOwnValues)
{
    Tree tree;
    constexpr int kPhotos = 90;
    // The width differs for every photo, from 10 to 99, so values that end up with the wrong name
    // are noticed.
    for (int i = 0; i < kPhotos; ++i)
        tree.image(u"camera/photo-"_qs + QString::number(i) + u".png"_qs, QSize(10 + i, 5 + i % 7));
    tree.image(u"few/one.png"_qs, QSize(3, 4));
    const MDAttributeIds& ids = MDAttributeIds::get();
    const struct {
        const char* name;
        bool lasting;
    } walks[] = {{"a reconcile's walk", false}, {"a first walk, its values in the arena", true}};
    for (const auto& walk : walks) {
        // Declared outside the folder loop so that it outlives each visit and the values checked
        // there. It stays empty for the first walk, and the second walk's scope ends with this
        // round of the outer loop.
        std::optional<MDArena::Scope> arena;
        if (walk.lasting)
            arena.emplace();
        for (const QString& folder : {tree.path(u"camera"_qs), tree.path(u"few"_qs)}) {
            std::atomic<quint64> extractions{0};
            // With no known stamps, nothing counts as unchanged, so every entry is expected in
            // `changed` and the counter must equal its size: a smaller list means an entry was
            // missed, a larger count that one was read twice.
            const MDFolderVisit visit = MDCrawler::visit(folder, MDCrawler::Depth::Folder,
                                                         MDExclusions({u"/"_qs}, {}), MDKnownStamps(), extractions);
            const bool camera = folder.endsWith(u"camera"_qs);
            ASSERT_EQ(visit.listing.changed.size(), size_t(camera ? kPhotos : 1)) << walk.name;
            EXPECT_EQ(extractions.load(), visit.listing.changed.size()) << walk.name;
            QStringList names;
            for (const auto& [name, extraction] : visit.listing.changed) {
                names.append(name);
                // Takes the number out of the name: "photo-12.png" gives "12.png", then 12, whose
                // picture is 22 wide and 5 + 12 % 7 = 10 high. The small folder's only file has no
                // number and a fixed size.
                const int i = camera ? name.section(u'-', 1).section(u'.', 0, 0).toInt() : -1;
                const QSize expected = camera ? QSize(10 + i, 5 + i % 7) : QSize(3, 4);
                const MDValue* width = extraction.values.value(ids.pixelWidth);
                const MDValue* height = extraction.values.value(ids.pixelHeight);
                ASSERT_TRUE(width && height) << walk.name << " " << qPrintable(name);
                EXPECT_EQ(QSize(int(width->number()), int(height->number())), expected) << walk.name << " " << qPrintable(name);
                EXPECT_EQ(extraction.values.value(ids.fsName)->texts().front().original(), name) << walk.name;
            }
            QStringList listed;
            // Lists the unchanged folder again to learn the order in which the system gives its
            // entries, which need not be sorted. The entries "." and ".." are taken out because a
            // visit does not report them.
            const MDOpenFolder open(folder);
            QString entryName;
            for (const MDDirEntry& entry : open.entries()) {
                open.readName(entry, entryName);
                listed.append(entryName);
            }
            listed.removeAll(u"."_qs);
            listed.removeAll(u".."_qs);
            EXPECT_EQ(names, listed) << walk.name << ": in the listing's order, each once";
        }
    }
}

// A walk asks once per folder whether its entries are the system's: where the answer hangs on
// the entry (the top folder holds /usr and /home alike) each entry still gets its own.
TEST(MDIndexCrawlListing, SystemFilesAreMarkedWhereverTheFolderLies)
{
    Tree tree;
    tree.text(u"mine.txt"_qs, "x");
    const struct {
        QString folder;
        QStringList system, user;   // entries expected among those read, by name
    } cases[] = {
        {u"/"_qs, {u"usr"_qs, u"etc"_qs}, {u"home"_qs, u"tmp"_qs}},
        {u"/etc"_qs, {u"passwd"_qs, u"hostname"_qs}, {}},
        {tree.root(), {}, {u"mine.txt"_qs}},
    };
    const MDAttributeId supportFileType = MDAttributeIds::get().supportFileType;
    for (const auto& c : cases) {
        std::atomic<quint64> extractions{0};
        const MDFolderVisit visit = MDCrawler::visit(c.folder, MDCrawler::Depth::Folder, MDExclusions({u"/"_qs}, {}),
                                                     MDKnownStamps(), extractions);
        QStringList system, user;
        for (const auto& [name, extraction] : visit.listing.changed) {
            // An entry without the attribute counts as the user's, since the mark is set only on
            // system files.
            const MDValue* marked = extraction.values.value(supportFileType);
            (marked && marked->texts().front().original() == u"MDSystemFile" ? system : user).append(name);
        }
        // Machines differ, so a name that does not exist on this one passes. For the top folder
        // the path tried starts with two slashes, which Linux reads as one.
        for (const QString& name : c.system)
            EXPECT_TRUE(system.contains(name) || !QFileInfo::exists(c.folder + u'/' + name)) << qPrintable(c.folder + name);
        for (const QString& name : c.user)
            EXPECT_TRUE(user.contains(name) || !QFileInfo::exists(c.folder + u'/' + name)) << qPrintable(c.folder + name);
        // An empty list is a strict expectation, not a case left open: nothing in /etc may be
        // taken for the user's, and nothing in the test's tree for the system's. The top folder
        // fills both lists, so neither of these checks applies to it.
        if (c.system.isEmpty()) {
            EXPECT_TRUE(system.isEmpty()) << qPrintable(c.folder);
        }
        if (c.user.isEmpty()) {
            EXPECT_TRUE(user.isEmpty()) << qPrintable(c.folder);
        }
    }
}

TEST_F(MDIndexCrawl, NewExclusionsDropItemsAndOldOnesComeBack)
{
    // Each call replaces the whole set: naming only "photos" also lifts the fixture's exclusion of
    // "private". The excluded folder loses its own item along with those inside it. The flush has
    // to come before the lookups, so that they see the new set applied.
    index->setExclusions({tree.path(u"photos"_qs)});
    index->flush();
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"photos/cat.png"_qs)));
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"photos"_qs)));
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"notes.txt"_qs)));

    // With nothing excluded, the dropped items return without a new index being made, and
    // mine.png, which the fixture's crawl had passed over, is indexed too.
    index->setExclusions({});
    index->flush();
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"photos/cat.png"_qs)));
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"private/mine.png"_qs)));
}

} // namespace
