#include "server/ZBServerResults.h"

#include "documents/DocumentsFixture.h"
#include "documents/ZBDocCache.h"
#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "platform/plist/BinaryPlistObjects.h"
#include "platform/plist/PropertyList.h"
#include "search/SearchStateFixture.h"
#include "server/ZBServerImages.h"
#include "xelvar/Xelvar.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <limits>

#include <gtest/gtest.h>

// Pages of results as reply items, over real engines on the index of the test home.

namespace {

using namespace DocumentsTest;
using namespace ZBServerResults;

class ResultsReader : public ZBSearchEngineClient {};

QString folderURL(const QString& relative)
{
    return "con=" + QString::fromUtf8(QUrl::toPercentEncoding(homePath(relative), "/")) + "&";
}

std::shared_ptr<ZBBreloSearchEngine> finishedSearch(const QString& url, int32_t clientType = kVoskClient)
{
    auto engine = std::static_pointer_cast<ZBBreloSearchEngine>(ZBBreloSearchEngine::doSearch(
        ZBSearchState::searchStateWithURLQuery(url), std::make_shared<ResultsReader>(), clientType));
    if (!engine || !waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(60)))
        return nullptr;
    return engine;
}

QVariantList docItems(const ZBServerReply& reply)
{
    for (const QVariant& category : reply.value("categoriesList").toList()) {
        if (category.toMap().value("ID") == "zbdoc")
            return category.toMap().value("items").toList();
    }
    return {};
}

QMap<QString, QVariantMap> itemsByName(const ZBServerReply& reply)
{
    QMap<QString, QVariantMap> byName;
    for (const QVariant& item : docItems(reply))
        byName.insert(QFileInfo(item.toMap().value("path").toString()).fileName(), item.toMap());
    return byName;
}

TEST(ResultsPage, NumDAndStartAreBoundedByTheResults)
{
    struct Case {
        const char* what;
        std::optional<qint64> numD, start;
        qsizetype count;
        qsizetype first, size;
    };
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, 100, 0, 30},
        {"a page past the end moves back", 30, 90, 100, 70, 30},
        {"fewer results than asked", 30, std::nullopt, 10, 0, 10},
        {"a start within too few results", 30, 5, 10, 0, 10},
        {"negative size asks for the most", -1, std::nullopt, 6000, 0, 5000},
        {"too big a size asks for the most", 9999, std::nullopt, 6000, 0, 5000},
        {"negative start is the first", 10, -4, 100, 0, 10},
        {"a page ending just before the last", 10, 89, 100, 89, 10},
        {"no results", std::nullopt, 3, 0, 0, 0},
        {"the largest start a query can hold", 10, std::numeric_limits<qint64>::max(), 100, 90, 10},
    };
    for (const Case& c : cases) {
        const Page page = pageFor(c.numD, c.start, c.count);
        EXPECT_EQ(page.first, c.first) << c.what;
        EXPECT_EQ(page.size, c.size) << c.what;
    }
}

class ResultsListTest : public SearchStateTest {
protected:
    static inline const QString kMailbox = QStringLiteral("Library/Mail/V2/IMAP-a/INBOX.mbox");

    static void SetUpTestSuite()
    {
        makeImage(homePath("Results/beach.png"), QSize(40, 30));
        makeImage(homePath("Results/cliff.jpg"), QSize(20, 10));
        makeImage(homePath("Results/dune.png"));
        makeFile(homePath("Results/notes.txt"), "not an image");
        makeImage(homePath("Results/Sub/deep.png"));
        // Names beyond ASCII, a name without an extension, one that is also a key of the reply,
        // and a folder with its own link.
        makeImage(homePath("Named/Été ☀.png"), QSize(12, 9));
        makeImage(homePath("Named/😀 smile.jpg"));
        makeFile(homePath("Named/README"), "plain text");
        makeFile(homePath("Named/items"), "a name the reply uses as a key");
        makeImage(homePath("Named/Folder/inside.png"));
        // Names as long as a name can be, within and beyond ASCII; names and tags that are other
        // texts of the page ("image" is an icon's URL, "Tags: none" the count of an untagged item).
        makeFile(homePath("Shared/" + QString(250, 'n') + ".txt"), "long");
        makeFile(homePath("Shared/" + QString(120, QChar(0xE9))), "long beyond ASCII");
        makeImage(homePath("Shared/image"));
        makeFile(homePath("Shared/Tags: none"), "a name that is a count");
        makeImage(homePath("Shared/sand.png"));
        // A picture that came with a mail message, where the mail program keeps both.
        makeFile(homePath(kMailbox + "/Messages/5.emlx"), "Subject: Photo\n\nSee the picture\n");
        makeImage(homePath(kMailbox + "/Attachments/5/2/photo.png"));
        // More items than one-byte references and two-byte offsets reach.
        for (int i = 0; i < 400; ++i)
            makeFile(homePath(QStringLiteral("Many/a file among many, number %1, named at length.txt").arg(i)), "many");
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sand.png", "image", "Tags: none"}, homePath("Shared/sand.png"))
                         .has_value());
        ASSERT_FALSE(Xelvar::setNSArrayMetaData(QStringList{"image", "sand.png"}, "kMDItemKeywords",
                                                homePath("Shared/sand.png"))
                         .has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"mer", "été"}, homePath("Named/Été ☀.png")).has_value());
        ASSERT_FALSE(Xelvar::setNSArrayMetaData(QStringList{"Côte", "sea"}, "kMDItemKeywords",
                                                homePath("Named/😀 smile.jpg"))
                         .has_value());
        ASSERT_FALSE(Xelvar::setUserTags(QStringList{"sea", "sand"}, homePath("Results/beach.png")).has_value());
        ASSERT_FALSE(Xelvar::setRating(4, homePath("Results/beach.png")).has_value());
        ASSERT_FALSE(Xelvar::setNSArrayMetaData(QStringList{"Coast"}, "kMDItemKeywords", homePath("Results/cliff.jpg"))
                         .has_value());
        ASSERT_TRUE(startDocuments());
        ASSERT_TRUE(waitUntilIndexed(homePath("Results/Sub/deep.png")));
        ASSERT_TRUE(waitUntilIndexed(homePath("Named/Folder/inside.png")));
        ASSERT_TRUE(waitUntilIndexed(homePath("Shared/sand.png")));
        ASSERT_TRUE(waitUntilIndexed(homePath(kMailbox + "/Attachments/5/2/photo.png")));
        ASSERT_TRUE(waitUntilIndexed(homePath("Many/a file among many, number 399, named at length.txt")));
        // The tags, the rating and the keywords reach the caches the pages read some time after
        // the index took the files.
        const ZBDocRef beach = ZBDocCache::docAtPath(homePath("Results/beach.png"));
        const ZBDocRef cliff = ZBDocCache::docAtPath(homePath("Results/cliff.jpg"));
        ASSERT_TRUE(beach && cliff);
        ASSERT_TRUE(waitFor([&] {
            return beach->tagNamesOfTypeUserEntered().size() == 2 && beach->ratingFromCache() > 0
                && cliff->tagNamesOfTypeReadOnly().size() == 1;
        }));
        const ZBDocRef summer = ZBDocCache::docAtPath(homePath("Named/Été ☀.png"));
        ASSERT_TRUE(summer);
        ASSERT_TRUE(waitFor([&] { return summer->tagNamesOfTypeUserEntered().size() == 2; }));
        const ZBDocRef sand = ZBDocCache::docAtPath(homePath("Shared/sand.png"));
        ASSERT_TRUE(sand);
        ASSERT_TRUE(waitFor([&] {
            return sand->tagNamesOfTypeUserEntered().size() == 3 && sand->tagNamesOfTypeReadOnly().size() == 2;
        }));
    }
};

// A reply about to be sent has its page written straight from the documents' facts; read back in
// full it must be the reply the item maps give, whatever the page holds, and here the file is theirs
// byte for byte too (a path is written as the item's own, never looked for among the page's texts,
// and none of these pages holds a path twice; a text written twice that way reads the same, which
// the writer's own tests show).
TEST_F(ResultsListTest, APageWrittenFromTheFactsIsTheFileItsItemMapsGive)
{
    struct Case {
        const char* what;
        QString search;
        int32_t clientType;
        std::optional<qint64> numD, start;
        bool writtenFromFacts;
    };
    const Case cases[] = {
        {"a folder listing: a folder, tags, a rating, keywords, a file without an image size",
         folderURL("Results") + "fi=1&", kVoskClient, std::nullopt, std::nullopt, true},
        {"names beyond ASCII, without an extension, equal to a key", folderURL("Named") + "fi=1&", kVoskClient,
         std::nullopt, std::nullopt, true},
        {"a phone's page with viewers", folderURL("Named") + "fi=1&", kIPhoneClient, 3, 1, true},
        {"a web page", folderURL("Results") + "fi=1&", kWebClient, 2, 3, true},
        {"a tag search", folderURL("Results") + "wt=sand&", kVoskClient, std::nullopt, std::nullopt, true},
        {"the longest names; names, tags and keywords that are other texts of the page", folderURL("Shared") + "fi=1&",
         kVoskClient, std::nullopt, std::nullopt, true},
        {"a page of many items", folderURL("Many") + "fi=1&", kVoskClient, 500, std::nullopt, true},
        {"a mail attachment with its message", folderURL(kMailbox + "/Attachments/5/2") + "fi=1&", kVoskClient,
         std::nullopt, std::nullopt, true},
        {"no results", folderURL("Results") + "wt=nowhere&", kVoskClient, std::nullopt, std::nullopt, false},
        {"a page of none", folderURL("Results") + "fi=1&", kVoskClient, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto engine = finishedSearch(c.search, c.clientType);
        ASSERT_TRUE(engine) << c.what;
        const ZBServerReply asked{{"query", "cmd=resultsList&" + engine->searchState()->urlFormattedQuery()},
                                  {"clientType", c.clientType}};
        ZBServerReply maps = asked;
        resultsList(maps, *engine, c.clientType, c.numD, c.start);
        ZBServerReply written = asked;
        resultsListToSerialise(written, *engine, c.clientType, c.numD, c.start);

        // The count sets the width of every reference, so it must be the maps' even where the
        // width does not change.
        const QVariant items = written.value("categoriesList").toList().value(0).toMap().value("items");
        const auto source = items.value<PropertyList::ObjectSourceRef>();
        EXPECT_EQ(bool(source), c.writtenFromFacts) << c.what;
        if (source) {
            const QVariant mapped = maps.value("categoriesList").toList().value(0).toMap().value("items");
            EXPECT_EQ(source->objectCount(), PropertyList::countedObjects(mapped)) << c.what;
        }
        const QByteArray expected = PropertyList::encode(maps, PropertyList::Format::Binary);
        ASSERT_FALSE(expected.isEmpty()) << c.what;
        const QByteArray bytes = PropertyList::encode(written, PropertyList::Format::Binary);
        const PropertyList::DecodeResult read = PropertyList::decode(bytes);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.error.toStdString();
        EXPECT_EQ(read.value, PropertyList::decode(expected).value) << c.what;
        EXPECT_EQ(bytes, expected) << c.what;
    }
}

// The program's windows show a search's first page first: its first results' thumbnails are
// rendered as soon as the page is made, at the size and in the format the windows ask for. Other
// clients, later pages and folders (shown with icons) have none rendered ahead.
TEST_F(ResultsListTest, AWindowsFirstPageHasItsFirstThumbnailsRenderedAhead)
{
    const auto engine = finishedSearch(folderURL("Results") + "fi=1&");
    ASSERT_TRUE(engine);
    // Thumbnails stay stored for the life of the process: each round of a repeated run asks for
    // sizes of its own.
    static int round = 0;
    ++round;
    const QSizeF notAhead(20 + round, 20 + round);
    const QSizeF ahead(120 + round, 120 + round);
    const auto ready = [](const QString& name, QSizeF size, bool jpeg) {
        return ZBServerImages::documentImageReady(homePath("Results/" + name), size, jpeg);
    };
    const QStringList files{"beach.png", "cliff.jpg", "dune.png", "notes.txt"};

    ZBServerImages::setPrefetchedThumbnailSize(notAhead);
    for (const auto& [client, start] : {std::pair{kWebClient, 0}, std::pair{kIPhoneClient, 0}, std::pair{kVoskClient, 1}}) {
        ZBServerReply reply{{"clientType", client}};
        resultsList(reply, *engine, client, 4, start);
    }
    ZBServerImages::setPrefetchedThumbnailSize(ahead);
    ZBServerReply reply{{"clientType", kVoskClient}};
    // A first page shorter than the results still has the first results rendered.
    resultsList(reply, *engine, kVoskClient, 2, 0);
    ZBServerImages::setPrefetchedThumbnailSize(QSizeF());

    // Each seen stored once: the change notices of files the suite made may drop a thumbnail again.
    QSet<QString> seen;
    EXPECT_TRUE(waitFor([&] {
        for (const QString& name : files) {
            if (ready(name, ahead, ZBServerImages::thumbnailIsJPEG(name)))
                seen.insert(name);
        }
        return seen.size() == files.size();
    })) << qPrintable(QStringList(seen.values()).join(' '));
    EXPECT_FALSE(ready("cliff.jpg", ahead, false)) << "a JPEG file's thumbnail is asked for as JPEG only";
    EXPECT_FALSE(ready("beach.png", ahead, true));
    EXPECT_FALSE(ready("Sub", ahead, false)) << "a folder shows an icon";
    // Renders start in the order they were asked for: any of these would have been done by now.
    for (const QString& name : files)
        EXPECT_FALSE(ready(name, notAhead, ZBServerImages::thumbnailIsJPEG(name))) << qPrintable(name);
}

TEST_F(ResultsListTest, AFolderListingGivesEveryEntryWithItsFacts)
{
    const auto engine = finishedSearch(folderURL("Results") + "fi=1&");
    ASSERT_TRUE(engine);
    ZBServerReply reply{{"query", "cmd=resultsList&" + engine->searchState()->urlFormattedQuery()}, {"clientType", kVoskClient}};
    resultsList(reply, *engine, kVoskClient, std::nullopt, std::nullopt);

    EXPECT_EQ(reply.value("tabName").toString(), "docClick");
    EXPECT_EQ(reply.value("mainCategoryID").toString(), "zbdoc");
    EXPECT_EQ(reply.value("firstDoc").toString(), "0");
    EXPECT_EQ(reply.value("searchdone").toBool(), true);
    EXPECT_EQ(reply.value("numberOfResults").toLongLong(), 5);
    EXPECT_EQ(reply.value("searchURL").toString(), engine->searchState()->urlFormattedQuery());
    EXPECT_EQ(reply.value("pageTitle").toString(), "Results");
    EXPECT_EQ(reply.value("sectionSummary").toString(), "5 files in Results");
    EXPECT_FALSE(reply.contains("categoriesDict"));

    const QMap<QString, QVariantMap> items = itemsByName(reply);
    EXPECT_EQ(items.keys(), (QStringList{"Sub", "beach.png", "cliff.jpg", "dune.png", "notes.txt"}));
    const QVariantMap beach = items.value("beach.png");
    EXPECT_EQ(beach.value("title").toString(), "beach.png");
    EXPECT_EQ(beach.value("path").toString(), homePath("Results/beach.png"));
    EXPECT_EQ(beach.value("tags").toStringList(), (QStringList{"sea", "sand"}));
    EXPECT_EQ(beach.value("count").toString(), "Tags: sea sand");
    EXPECT_EQ(beach.value("rating").toDouble(), 4.0);
    EXPECT_EQ(beach.value("width").toDouble(), 40.0);
    EXPECT_EQ(beach.value("height").toDouble(), 30.0);
    EXPECT_EQ(beach.value("iURL").toString(), "di/doc");
    EXPECT_EQ(beach.value("iconURL").toString(), "image");
    EXPECT_FALSE(beach.contains("url")) << "only folders lead somewhere";
    EXPECT_FALSE(beach.contains("viewerURL"));
    EXPECT_FALSE(beach.contains("containingDocPath")) << "no mail message holds it";

    const QVariantMap cliff = items.value("cliff.jpg");
    EXPECT_EQ(cliff.value("keywords").toStringList(), QStringList{"Coast"});
    EXPECT_EQ(cliff.value("count").toString(), "Tags: none");
    EXPECT_FALSE(cliff.contains("rating"));
    EXPECT_FALSE(cliff.contains("tags"));

    const QVariantMap sub = items.value("Sub");
    const QString url = sub.value("url").toString();
    ASSERT_TRUE(url.startsWith("q?cmd=resultsList&")) << url.toStdString();
    const ZBSearchStateRef inside = ZBSearchState::searchStateWithURLQuery(url.mid(url.indexOf('&') + 1));
    EXPECT_EQ(inside->constraintFolders(), QStringList{homePath("Results/Sub")});
    EXPECT_TRUE(inside->isFinderListing()) << "the folder is listed the way its parent was";
    EXPECT_EQ(sub.value("iconURL").toString(), "di/icon/ft/public.folder");
}

// A picture that came with a mail message names the message, so the mail program can be asked to
// open the message rather than the picture.
TEST_F(ResultsListTest, AMailAttachmentNamesItsMessage)
{
    const auto engine = finishedSearch(folderURL(kMailbox + "/Attachments/5/2") + "fi=1&");
    ASSERT_TRUE(engine);
    ZBServerReply reply{{"query", "cmd=resultsList&" + engine->searchState()->urlFormattedQuery()}, {"clientType", kVoskClient}};
    resultsList(reply, *engine, kVoskClient, std::nullopt, std::nullopt);
    const QVariantMap photo = itemsByName(reply).value("photo.png");
    EXPECT_EQ(photo.value("containingDocPath").toString(), homePath(kMailbox + "/Messages/5.emlx"));
}

TEST_F(ResultsListTest, PagesFollowNumDAndStartAndPhonesGetViewers)
{
    const auto engine = finishedSearch(folderURL("Results") + "fi=1&", kIPhoneClient);
    ASSERT_TRUE(engine);
    const QStringList all = [&] {
        QStringList paths;
        for (const ZBDocRef& doc : engine->currentResults())
            paths.append(doc->filePath());
        return paths;
    }();
    ASSERT_EQ(all.size(), 5);

    ZBServerReply reply{{"clientType", kIPhoneClient}};
    resultsList(reply, *engine, kIPhoneClient, 2, 4);
    EXPECT_EQ(reply.value("firstDoc").toString(), "3") << "the page is moved back to end at the last result";
    const QVariantList items = docItems(reply);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value("path").toString(), all[3]);
    EXPECT_EQ(items[1].toMap().value("path").toString(), all[4]);
    for (const QVariant& item : items) {
        const QVariantMap map = item.toMap();
        const bool text = ZBDocCache::docAtPath(map.value("path").toString())->renderAsTextOnIPhone();
        EXPECT_EQ(map.value("viewerURL").toString(), text ? "dl" : "di/html");
        EXPECT_EQ(map.value("viewerSuffix").toString(), text ? ".txt" : ".html");
    }
}

TEST_F(ResultsListTest, ATagSearchFindsTheTaggedImageAndAnEmptySearchHasNoList)
{
    const auto tagged = finishedSearch(folderURL("Results") + "wt=sand&");
    ASSERT_TRUE(tagged);
    ZBServerReply reply{{"clientType", kVoskClient}};
    resultsList(reply, *tagged, kVoskClient, std::nullopt, std::nullopt);
    EXPECT_EQ(itemsByName(reply).keys(), QStringList{"beach.png"});
    EXPECT_EQ(reply.value("sectionSummary").toString(), "One file in Results");
    EXPECT_EQ(reply.value("searchDescription").toString(), "Results: tagged sand");

    const auto none = finishedSearch(folderURL("Results") + "wt=nowhere&");
    ASSERT_TRUE(none);
    ZBServerReply empty{{"clientType", kVoskClient}};
    resultsList(empty, *none, kVoskClient, std::nullopt, std::nullopt);
    EXPECT_FALSE(empty.contains("categoriesList"));
    EXPECT_TRUE(empty.value("categoriesDict").toMap().isEmpty());
    EXPECT_EQ(empty.value("firstDoc").toString(), "0");
    EXPECT_EQ(empty.value("sectionSummary").toString(), "No files in Results");
}

TEST_F(ResultsListTest, TheHomeSearchIsTitledHome)
{
    const auto home = finishedSearch("");
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->isHomeSearchState());
    ZBServerReply reply{{"clientType", kWebClient}};
    resultsList(reply, *home, kWebClient, 0, std::nullopt);
    EXPECT_EQ(reply.value("pageTitle").toString(), "Home");
    EXPECT_TRUE(reply.value("searchDescription").toString().startsWith("Source item here in "));
    EXPECT_EQ(reply.value("backside").toString(), "q?cmd=resultsList&" + reply.value("searchURL").toString());
}

} // namespace
