// Result items: what they read of their reply item, their thumbnail keys, common tags, the drag
// image's badge, and the actions on their files.

#include "ResultsTestSupport.h"

#include "documents/DocumentsFixture.h"
#include "platform/plist/PlistView.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"
#include "support/TestImages.h"
#include "xelvar/Xelvar.h"

#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QtTest/QTest>

namespace {

using namespace ResultsTest;

// An item without a section, enough for questions answered from its dictionary or from its file.
VKResultItemPtr itemWith(const QVariantMap& dictionary)
{
    return VKResultItem::create(dictionary, nullptr);
}

class ResultItemTest : public ResultsPaneFixture {
protected:
    // An item tied to the pane's section, so the thumbnails it asks for go through the fixture's
    // queue and appear in launched().
    VKResultItemPtr paneItem(const QVariantMap& dictionary) { return VKResultItem::create(dictionary, pane->sectionRef()); }
};

// The first item's list is the starting point and each further item only takes away from it. In
// the three-item case "sea", "sand", "sun" loses "sand" to the second item and "sea" to the third,
// leaving "sun"; that the third has "Sand" again does not bring it back.
TEST(ResultItem, CommonTagsKeepTheFirstItemsOrderAndSpelling)
{
    const struct {
        const char* what;
        QList<QStringList> tags;
        QStringList common;
    } cases[] = {
        {"one item: its own tags as they are", {{"b", "A", "a"}}, {"b", "A", "a"}},
        {"one item without tags", {{}}, {}},
        {"one of two without tags", {{"cat"}, {}}, {}},
        {"letter case ignored, the first item's kept", {{"Cat", "dog"}, {"DOG", "cat"}}, {"Cat", "dog"}},
        {"narrowed by every item", {{"sea", "sand", "sun"}, {"SUN", "sea"}, {"sun", "rain", "Sand"}}, {"sun"}},
        {"nothing shared", {{"sea"}, {"sand"}}, {}},
        {"no items", {}, {}},
    };
    for (const auto& c : cases) {
        QList<VKResultItemPtr> items;
        for (const QStringList& tags : c.tags)
            items << itemWith(replyItem("/p/x.jpg", tags));
        EXPECT_EQ(VKResultItem::commonUserTags(items), c.common) << c.what;
    }
    // Keywords follow the same rule as tags: "Coast" is missing from the second item, and "sea"
    // keeps the first one's spelling although the other says "SEA".
    QVariantMap keyworded = replyItem("/p/k.jpg");
    keyworded.insert("keywords", QStringList{"Coast", "sea"});
    QVariantMap other = keyworded;
    other.insert("keywords", QStringList{"SEA"});
    EXPECT_EQ(VKResultItem::commonKeywords({itemWith(keyworded), itemWith(other)}), QStringList{"sea"});
}

// A side that is missing, zero or negative gives a null string, while the other side is still
// written. The combined text needs both. In the last case 123456789 comes out as 123456792, the
// nearest number a 32-bit float can hold, as floats of that size lie 8 apart.
TEST(ResultItem, SidesAndDimensionsNeedBothSidesAboveZero)
{
    const struct {
        QVariant width, height;
        QString widthText, heightText, dimensions;
    } cases[] = {
        {4000, 3000, "4000", "3000", "4000 × 3000"},
        {12.5, 7, "12.5", "7", "12.5 × 7"},
        {0, 300, QString(), "300", QString()},
        {QVariant(), 300, QString(), "300", QString()},
        {-4, -3, QString(), QString(), QString()},
        // Whole sides as far as they are written without an exponent, and past that.
        {123456789.0, 1e9, "123456792", "1e+09", "123456792 × 1e+09"},
    };
    for (const auto& c : cases) {
        QVariantMap dictionary{{"path", "/p/a.png"}};
        // An invalid width stands for a reply that has no such key at all, which must read the
        // same as a zero.
        if (c.width.isValid())
            dictionary.insert("width", c.width);
        dictionary.insert("height", c.height);
        const auto item = itemWith(dictionary);
        EXPECT_EQ(item->widthString(), c.widthText) << c.width.toString().toStdString();
        // A null QString compares equal to an empty one, so nullness needs a check of its own.
        EXPECT_EQ(item->widthString().isNull(), c.widthText.isNull());
        EXPECT_EQ(item->heightString(), c.heightText);
        EXPECT_EQ(item->imageDimensionsString(), c.dimensions);
    }
}

// An item read from its reply as the window reads it (a view, each field read when asked) answers
// every question as one made of the same item decoded.
TEST(ResultItem, ItemsReadFromTheReplyAnswerAsDecodedOnes)
{
    QVariantMap tagged = replyItem("/photos/é 漢字/a b.jpg", {"sea", "Sun"});
    tagged.insert("keywords", QStringList{"Coast"});
    tagged.insert("rating", 3.5);
    tagged.insert("containingDocPath", "/mail/1.eml");
    QVariantMap icon = replyItem("/photos/doc.pdf");
    icon.insert("iconURL", "images/pdf.png");
    QVariantMap noPath{{"iURL", "di/doc"}, {"iconURL", "image"}, {"title", "untitled"}};
    QVariantMap oddKinds = replyItem("/photos/odd.png");
    // Values of unexpected kinds: a number among the tags, a width given as text, a number for the
    // URL. The test does not say what they should read as, only that both ways of reading agree.
    oddKinds.insert("tags", QVariantList{"x", qint64(3)});
    oddKinds.insert("width", "640");
    oddKinds.insert("iURL", qint64(7));
    const QVariantMap dictionaries[] = {replyItem("/photos/plain.jpg"), tagged, icon, noPath, oddKinds, {}};
    for (const QVariantMap& dictionary : dictionaries) {
        // Both items come from the same encoded bytes, one through a view and one through a full
        // decode, so any difference lies in the reading.
        const QByteArray page = PropertyList::encode(QVariantMap{{"items", QVariantList{dictionary}}});
        const auto read = VKResultItem::create(PropertyList::PlistView::open(page).value("items").at(0), nullptr);
        const auto made = itemWith(PropertyList::decode(page).value.toMap().value("items").toList().at(0).toMap());
        const std::string what = dictionary.value("path").toString().toStdString();
        EXPECT_EQ(read->filePath(), made->filePath()) << what;
        EXPECT_EQ(read->filePath().isNull(), made->filePath().isNull()) << what;
        EXPECT_EQ(read->name(), made->name()) << what;
        EXPECT_EQ(read->rating(), made->rating()) << what;
        EXPECT_EQ(read->userTags(), made->userTags()) << what;
        EXPECT_EQ(read->userTagsAsString(), made->userTagsAsString()) << what;
        EXPECT_EQ(read->userTagsAsString().isNull(), made->userTagsAsString().isNull()) << what;
        EXPECT_EQ(read->keywords(), made->keywords()) << what;
        EXPECT_EQ(read->imageSize(), made->imageSize()) << what;
        EXPECT_EQ(read->imageDimensionsString(), made->imageDimensionsString()) << what;
        EXPECT_EQ(read->containingDocPath(), made->containingDocPath()) << what;
        EXPECT_EQ(read->imageURL(), made->imageURL()) << what;
        EXPECT_EQ(read->theItemDict(), made->theItemDict()) << what;
    }
}

// Only the endings "jpg" and "JPG", spelled just so, get a jpg key at 200 by 200; "jpeg" and "Jpg"
// get png, as does every file at 64 by 48.
TEST_F(ResultItemTest, StandardThumbnailsOfJpegsUseJpegKeysAndEveryOtherSizePng)
{
    const struct {
        const char* file;
        const char* standardFormat;
    } cases[] = {{"a.jpg", "jpg"}, {"b.JPG", "jpg"}, {"c.jpeg", "png"}, {"d.png", "png"}, {"e.Jpg", "png"}};
    for (const auto& c : cases) {
        const auto item = paneItem(replyItem(QStringLiteral("/photos/") + c.file));
        item->imageOfSize(QSizeF(200, 200));
        item->imageOfSize(QSizeF(64, 48));
        const QStringList urls = launched();
        // Launches pile up over the cases, so this item's two are found at the end of the list:
        // the standard size second to last, the other one last. The check keeps the index below
        // from going under zero.
        ASSERT_GE(urls.size(), 2);
        EXPECT_TRUE(urls.at(urls.size() - 2).endsWith(QStringLiteral("%1.200.200.%2").arg(c.file, c.standardFormat)))
            << urls.at(urls.size() - 2).toStdString();
        EXPECT_TRUE(urls.last().endsWith(QStringLiteral("%1.64.48.png").arg(c.file))) << urls.last().toStdString();
    }
    // A newly made item starts at zero, although another item of the same path has asked for
    // images above.
    EXPECT_EQ(paneItem(replyItem("/photos/a.jpg"))->usageCount(), 0);
}

// The badge grows with the number of digits, one and two digits sharing the small one, and the
// cases sit on both sides of each step: 99 and 100, 999 and 1000, 9999 and 10000. A count of 1 or
// below has no badge.
TEST(ResultItem, BadgesByCount)
{
    const struct {
        int count;
        const char* badge;
    } cases[] = {{1, ""},           {2, "badgeSmall"},    {99, "badgeSmall"},    {100, "badge3digits"},
                 {999, "badge3digits"}, {1000, "badge4digits"}, {9999, "badge4digits"}, {10000, "badge5digits"},
                 {-3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VKResultItem::badgeNameForCount(c.count), QString::fromLatin1(c.badge)) << c.count;

    // Drawn into the top-right corner; a single item carries no badge.
    for (int count : {1, 2, 10000}) {
        QImage image(128, 64, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before alpha can tell what was
        // drawn.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        VKResultItem::drawBadgeWithNumber(painter, count, image.size(), 26.0);
        painter.end();
        // A point 8 pixels in from the right edge, at x = 120, which the badge must cover for
        // counts of 2 and 10000 and leave clear for 1.
        const QColor corner = image.pixelColor(image.width() - 8, 13);
        EXPECT_EQ(corner.alpha() > 0, count > 1) << count;
        EXPECT_EQ(image.pixelColor(4, 40).alpha(), 0) << "nothing beyond the corner, " << count;
    }
}

TEST_F(ResultItemTest, ThumbnailIsAwaitedUntilItArrives)
{
    const auto item = paneItem(replyItem("/photos/late.png"));
    const QSizeF thumbnail(200, 200);
    // The first call starts the loading; its request is the last one launched, which is answered
    // below.
    item->imageOfSize(thumbnail);
    EXPECT_TRUE(item->awaitsImage()) << "a placeholder stands in while it loads";
    queue->answer(queue->launchedFor(launched().last()), VoskTest::solidPngBytes(QSize(200, 100), Qt::darkGreen));
    // The image arrives through the event loop, so the comparison is repeated until it holds. The
    // thumbnail keeps the 200 by 100 of the data and is not stretched to the 200 by 200 asked for.
    QTRY_COMPARE(item->imageOfSize(thumbnail).size(), QSize(200, 100));
    EXPECT_FALSE(item->awaitsImage());
}

TEST_F(ResultItemTest, DragImageIsTheFadedThumbnailAtMost128Wide)
{
    const auto item = paneItem(replyItem("/photos/wide.png"));
    const QSizeF dragSize(300, 300);
    // Called only to start the loading; the image it returns is not looked at.
    item->imageForDraggingOfSize(dragSize, 1);
    queue->answer(queue->launchedFor(launched().last()), VoskTest::solidPngBytes(QSize(400, 200), Qt::darkGreen));
    // The drag image is built from the same thumbnail as imageOfSize gives for this size, so it
    // must have arrived before the real check.
    QTRY_COMPARE(item->imageOfSize(dragSize).size(), QSize(400, 200));

    const QImage drag = item->imageForDraggingOfSize(dragSize, 3);
    // 400 by 200 is scaled by 128 / 400 = 0.32, which makes the height 64.
    EXPECT_EQ(drag.size(), QSize(128, 64));
    // This point lies at the lower left, away from the badge, so it shows the faded thumbnail
    // alone.
    EXPECT_NEAR(drag.pixelColor(10, 50).alphaF(), 0.3, 0.02) << "the thumbnail at opacity 0.3";
    EXPECT_EQ(drag.pixelColor(120, 12).alpha(), 255) << "the badge on top, opaque";
}

TEST(ResultItem, PathsReachTheDesktopExactlyAsTheyAre)
{
    RecordingDesktop desktop;
    // Quotes, backslashes and $(x) would be changed by a shell or by an escaping step, so any such
    // step on the way would show in the recorded calls.
    const QString path = QStringLiteral(R"(/home/u/a "quoted" \back\slash$(x).jpg)");
    const auto item = itemWith(replyItem(path));
    item->revealInFinder();
    item->openFinderInfoWindow();
    item->openExternally();
    EXPECT_EQ(desktop.calls, (QStringList{"reveal " + path, "properties " + path, "open " + path}));
}

TEST(ResultItem, TrashTakesFilesButNeverFoldersOrPhotoLibraryImages)
{
    using DocumentsTest::homePath;
    DocumentsTest::makeImage(homePath("TrashItems/gone.png"));
    QDir().mkpath(homePath("TrashItems/Folder"));
    DocumentsTest::makeImage(homePath("TrashItems/iPhoto Library/Originals/kept.png"));

    EXPECT_TRUE(itemWith(replyItem(homePath("TrashItems/gone.png")))->moveFileToTrash());
    EXPECT_FALSE(QFileInfo::exists(homePath("TrashItems/gone.png")));
    // The file must turn up in the desktop trash under its own name, so deleting it outright would
    // not pass.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/gone.png";
    EXPECT_TRUE(QFileInfo::exists(trash)) << trash.toStdString();

    EXPECT_FALSE(itemWith(replyItem(homePath("TrashItems/Folder")))->moveFileToTrash());
    // A refusal must also leave the folder where it was, so the return value alone is not enough.
    EXPECT_TRUE(QFileInfo(homePath("TrashItems/Folder")).isDir());
    EXPECT_FALSE(itemWith(replyItem(homePath("TrashItems/missing.png")))->moveFileToTrash());

    // The photo library asks the user (the log's prompts answer "cancel") and never trashes.
    const auto library = itemWith(replyItem(homePath("TrashItems/iPhoto Library/Originals/kept.png")));
    EXPECT_TRUE(library->isIPhotoImage());
    EXPECT_FALSE(library->moveFileToTrash());
    EXPECT_TRUE(QFileInfo::exists(homePath("TrashItems/iPhoto Library/Originals/kept.png")));
    EXPECT_FALSE(itemWith(replyItem("/x/IPHOTO LIBRARY/a.png"))->isIPhotoImage()) << "letter case counts";
}

TEST(ResultItem, TagsAreReadAgainFromTheFile)
{
    using DocumentsTest::homePath;
    const QString path = homePath("TagItems/tagged.png");
    DocumentsTest::makeImage(path);
    const auto item = itemWith(replyItem(path, {"old"}));
    // The call returns an optional error, so having no value means that the tags were written.
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{"Sea", "sand"}, path).has_value());
    // Replaces the "old" that came with the reply: after a refresh the file's own tags count, in
    // their written order and spelling.
    item->refreshTagsFromXelvar();
    EXPECT_EQ(item->userTags(), (QStringList{"Sea", "sand"}));
    EXPECT_EQ(item->userTagsAsString(), "Sea, sand");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{}, path).has_value());
    item->refreshTagsFromXelvar();
    // With no tags left on the file the key itself goes, instead of staying with an empty list,
    // and the joined text becomes null.
    EXPECT_FALSE(item->itemDictionary().contains("tags"));
    EXPECT_TRUE(item->userTagsAsString().isNull());
}

TEST(ResultItem, OnlyWebAndMailOriginsAreOpened)
{
    using DocumentsTest::homePath;
    RecordingDesktop desktop;
    const struct {
        QByteArray origin;
        bool opened;
    } cases[] = {{"https://example.org/sea.jpg", true}, {"http://example.org/a", true},
                 {"message:%3Cid@host%3E", true}, {"file:///usr/bin/xterm", false}, {"", false}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a file of its own, so no origin written for an earlier case can be read
        // in a later one.
        const QString path = homePath(QStringLiteral("Origins/%1.png").arg(n++));
        DocumentsTest::makeImage(path);
        // The empty case writes no attribute at all, which must read as an empty origin and open
        // nothing.
        if (!c.origin.isEmpty()) {
            ASSERT_EQ(ExtendedAttributes::set(path, "xdg.origin.url", c.origin), 0);
        }
        const auto item = itemWith(replyItem(path));
        // The origin is given back just as stored, still percent-encoded in the message case, and
        // also for the file address that is then not opened.
        EXPECT_EQ(item->whereFroms(), c.origin.isEmpty() ? QString() : QString::fromUtf8(c.origin));
        desktop.calls.clear();
        item->openWhereFroms();
        // The choice is made when opening, by the kind of address: http, https and message give
        // one call to the desktop, file and an empty origin give none.
        EXPECT_EQ(desktop.calls.size(), c.opened ? 1 : 0) << c.origin.constData();
    }
}

} // namespace
