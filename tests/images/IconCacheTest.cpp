/*
 * Tests the icon and image caches behind ZBImageUtils through the images they hand out and the
 * numbers in cacheCounts. The caches live as long as the process, so the tests compare counts
 * before and after, fill up to a limit, or ask for names and sizes not used before. Tests that
 * need real icons skip themselves when the Adwaita theme is not installed. Sizes are checked as
 * well, since an icon keeps its shape inside the box asked for.
 */
#include "images/ZBImageUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage decoded(const QByteArray& data)
{
    return QImage::fromData(data);
}

bool haveSystemTheme()
{
    return QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists();
}

TEST(NamedImages, ShippedImagesDrawAtTheAskedSize)
{
    const QImage arrow = ZBImageUtils::cgNamedImageCreate(QStringLiteral("AliasArrow"), QSizeF(32, 32));
    // The image fills the box here; the 9 by 18 one is limited by its height, 40 / 18, and so
    // becomes 20 wide.
    EXPECT_EQ(arrow.size(), QSize(32, 32));
    // tag.svg is 9 by 18: it keeps its shape.
    EXPECT_EQ(ZBImageUtils::cgNamedImageCreate(QStringLiteral("tag.tif"), QSizeF(40, 40)).size(), QSize(20, 40));
    // An unknown name gives a null image, not a placeholder.
    EXPECT_TRUE(ZBImageUtils::cgNamedImageCreate(QStringLiteral("NoSuchImageAnywhere"), QSizeF(8, 8)).isNull());
    EXPECT_FALSE(ZBImageUtils::getResourceTiff(QStringLiteral("StarFull")).isNull());
}

// Keys made by joining numbers (kind x 1e6 + w + 1000 h) or names and sizes without a separator
// collide; each request here would have been answered with the other's image.
TEST(IconCaches, KeysKeepNamesSizesAndKindsApart)
{
    // With w + 1000 h both requests would have the key 101100: 1100 + 100000 and 100 + 101000. The
    // different heights, 100 and 101, show which image came back.
    const QImage wide = ZBImageUtils::cgNamedImageCreate(QStringLiteral("tag"), QSizeF(1100, 100));
    const QImage narrow = ZBImageUtils::cgNamedImageCreate(QStringLiteral("tag"), QSizeF(100, 101));
    EXPECT_EQ(wide.size(), QSize(50, 100));
    EXPECT_EQ(narrow.size(), QSize(50, 101));

    // Joined without a separator, both requests would read "public.jpeg1616". The second box is 6
    // by 16, so its square icon is 6 by 6 and cannot be mistaken for the first.
    const QImage jpeg = decoded(ZBImageUtils::iconDataForFileType(QStringLiteral("public.jpeg"), QSizeF(16, 16)));
    const QImage other = decoded(ZBImageUtils::iconDataForFileType(QStringLiteral("public.jpeg1"), QSizeF(6, 16)));
    if (!haveSystemTheme())
        GTEST_SKIP() << "no icon theme installed";
    EXPECT_EQ(jpeg.size(), QSize(16, 16));
    EXPECT_EQ(other.size(), QSize(6, 6));
}

TEST(IconCaches, UnknownKindIsStoredEmpty)
{
    // The cache outlives the test: a repeated run asks for a name of its own, or it finds the
    // entry the run before stored.
    static int run = 0;
    const QString name = QStringLiteral("kind-zero-%1").arg(++run);
    const int before = ZBImageUtils::cacheCounts().bitmaps;
    EXPECT_TRUE(ZBImageUtils::cgImageCreateCached(name, QSizeF(8, 8), 0).isNull());
    const int after = ZBImageUtils::cacheCounts().bitmaps;
    // Normally one entry is added. If the cache was already above its limit, it is emptied first
    // and the new entry is alone.
    EXPECT_TRUE(after == before + 1 || after == 1);
    EXPECT_TRUE(ZBImageUtils::cgImageCreateCached(name, QSizeF(8, 8), 0).isNull());
    // The empty result was stored the first time, so asking again adds nothing.
    EXPECT_EQ(ZBImageUtils::cacheCounts().bitmaps, after);
    EXPECT_TRUE(ZBImageUtils::cgImageCreateCached(QString(), QSizeF(8, 8), 4).isNull());
}

TEST(IconCaches, BitmapCacheIsEmptiedAboveFiveThousand)
{
    // Kind 0 yields empty entries, which makes filling the cache cheap. A name already stored
    // leaves the count as it is, and the loop simply goes on to the next.
    for (int i = 0; ZBImageUtils::cacheCounts().bitmaps <= 5000; ++i)
        ZBImageUtils::cgImageCreateCached(QStringLiteral("fill-%1").arg(i), QSizeF(1, 1), 0);
    EXPECT_EQ(ZBImageUtils::cacheCounts().bitmaps, 5001);
    // The limit is tested before storing: 5001 entries are above 5000, so all of them go and only
    // this one remains.
    ZBImageUtils::cgImageCreateCached(QStringLiteral("one-more"), QSizeF(1, 1), 0);
    EXPECT_EQ(ZBImageUtils::cacheCounts().bitmaps, 1);
}

// Distinct icons of the system theme give distinct bytes, so distinct shared bitmaps.
TEST(IconCaches, SharedBitmapsAreEmptiedAboveFiveHundred)
{
    QStringList names;
    QDirIterator files(QStringLiteral("/usr/share/icons/Adwaita/16x16"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString name = QFileInfo(files.next()).completeBaseName();
        if (!names.contains(name))
            names.append(name);
    }
    // More names than the 502 needed are asked for, because icons with identical bytes share a
    // bitmap and do not raise the count.
    if (names.size() < 600)
        GTEST_SKIP() << "the icon theme has too few icons";
    qsizetype next = 0;
    // Stopping at size - 1 keeps one unused name back for the request that must empty the cache.
    while (ZBImageUtils::cacheCounts().sharedBitmaps <= 500 && next < names.size() - 1)
        ZBImageUtils::sharedImageIconCreate(names[next++], QSizeF(16, 16), kFunction_ImageNamed);
    ASSERT_EQ(ZBImageUtils::cacheCounts().sharedBitmaps, 501);
    ZBImageUtils::sharedImageIconCreate(names[next], QSizeF(16, 16), kFunction_ImageNamed);
    EXPECT_EQ(ZBImageUtils::cacheCounts().sharedBitmaps, 1);
}

TEST(IconCaches, IdenticalIconsShareOneBitmap)
{
    const QImage a = ZBImageUtils::sharedImageIconCreate(QStringLiteral("StarEmpty"), QSizeF(24, 24), kFunction_ImageNamed);
    const QImage b = ZBImageUtils::sharedImageIconCreate(QStringLiteral("StarEmpty"), QSizeF(24, 24), kFunction_ImageNamed);
    ASSERT_FALSE(a.isNull());
    // Equal cache keys mean both images share the same pixel data, not merely equal pixels.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
}

class TypeIcons : public testing::Test {
protected:
    // A skip in SetUp keeps googletest from running the test body.
    void SetUp() override
    {
        if (!haveSystemTheme())
            GTEST_SKIP() << "no icon theme installed";
    }
};

TEST_F(TypeIcons, OneEntryPerTypeAndSize)
{
    // The cache outlives the test: a repeated run asks for sizes of its own, or it finds the
    // entries the run before stored.
    static int run = 0;
    // The side stays even, 32, 34, 36 and so on, so that half of it is exact.
    const int side = 32 + 2 * run++;
    const int before = ZBImageUtils::cacheCounts().typeIconData;
    const QByteArray square = ZBImageUtils::iconDataForFileType(QStringLiteral("public.png"), QSizeF(side, side));
    // Same type and width, only the height differs, so the height must be part of the key. The
    // square icon is fitted to the shorter side: 32 by 16 gives 16 by 16.
    const QByteArray flat = ZBImageUtils::iconDataForFileType(QStringLiteral("public.png"), QSizeF(side, side / 2));
    EXPECT_EQ(ZBImageUtils::cacheCounts().typeIconData, before + 2);
    EXPECT_EQ(ZBImageUtils::iconDataForFileType(QStringLiteral("public.png"), QSizeF(side, side)), square);
    EXPECT_EQ(ZBImageUtils::cacheCounts().typeIconData, before + 2) << "asked again, the entry is reused";
    EXPECT_EQ(decoded(square).size(), QSize(side, side));
    EXPECT_EQ(decoded(flat).size(), QSize(side / 2, side / 2));
    // A "tree_" in front of the type makes no difference to the icon.
    EXPECT_EQ(ZBImageUtils::iconDataForFileType(QStringLiteral("tree_public.image"), QSizeF(32, 32)),
              ZBImageUtils::iconDataForFileType(QStringLiteral("public.image"), QSizeF(32, 32)));
    EXPECT_TRUE(ZBImageUtils::iconDataForFileType(QString(), QSizeF(32, 32)).isEmpty());
    EXPECT_FALSE(ZBImageUtils::cgIconForFileTypeCreate(QStringLiteral("public.folder"), QSizeF(48, 48)).isNull());
}

TEST_F(TypeIcons, SymbolicLinksCarryTheAliasArrow)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    const QImage plain = ZBImageUtils::cgIconForFileCreate(target, QSizeF(128, 128));
    // For a link, a size of zero gives an icon of 128 by 128; the last check shows that an
    // ordinary file gets none.
    const QImage linked = ZBImageUtils::cgIconForFileCreate(link, QSizeF(0, 0));
    ASSERT_EQ(plain.size(), QSize(128, 128));
    ASSERT_EQ(linked.size(), QSize(128, 128));
    const QRgb arrowBody = ZBImageUtils::cgNamedImageCreate(QStringLiteral("AliasArrow"), QSizeF(32, 32)).pixel(20, 22);
    // The 32 by 32 arrow sits in the bottom left corner, from row 128 - 32 = 96 down, so its pixel
    // (20, 22) lands at (20, 118). The next check, far from that corner, shows that the rest of
    // the icon is untouched.
    EXPECT_EQ(linked.convertToFormat(QImage::Format_ARGB32).pixel(20, 96 + 22), arrowBody);
    EXPECT_EQ(linked.convertToFormat(QImage::Format_ARGB32).pixel(100, 20),
              plain.convertToFormat(QImage::Format_ARGB32).pixel(100, 20));
    EXPECT_TRUE(ZBImageUtils::cgIconForFileCreate(target, QSizeF(0, 0)).isNull()) << "no size, no icon";
}

TEST_F(TypeIcons, InterfaceIconsAreCachedPerPathAndSize)
{
    QTemporaryDir dir;
    // The temporary directory has a new path on every run, so no earlier entry can upset the
    // count.
    const int before = ZBImageUtils::cacheCounts().uiImages;
    const QPixmap a = ZBImageUtils::iconForFile(dir.path(), QSizeF(32, 32));
    const QPixmap b = ZBImageUtils::iconForFile(dir.path(), QSizeF(32, 16));
    EXPECT_EQ(a.size(), QSize(32, 32));
    EXPECT_EQ(b.size(), QSize(16, 16));
    EXPECT_EQ(ZBImageUtils::cacheCounts().uiImages, before + 2);
    EXPECT_EQ(ZBImageUtils::iconForFile(dir.path(), QSizeF(32, 32)).cacheKey(), a.cacheKey());
}

} // namespace
