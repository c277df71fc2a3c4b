/*
 * Checks icon lookup, decoding and icon naming against a small theme tree of known sizes. The
 * fixture writes that tree into a temporary directory before each of its tests, and the test then
 * builds an IconTheme over the directory and compares the returned paths or image sizes. Each icon
 * name sits in different folders, so the path that comes back tells which rule chose it: nearest
 * size, parent theme or unthemed file. The last two tests use no fixture; they read the system's
 * MIME database and its installed icons instead.
 */
#include "platform/icons/IconTheme.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const char kSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">
<rect width="20" height="10" fill="#ff0000"/></svg>)";

// A theme "Test" inheriting "Parent", with fixed 16 and 48 folders and a scalable one, and one
// unthemed icon in the base folder itself.
class IconThemeFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here, or in the helpers called below, makes gtest skip the test body, so
        // no test runs on a half-written tree.
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("Test/index.theme"),
              "[Icon Theme]\nName=Test\nInherits=Parent\n"
              "Directories=16x16/apps,48x48/apps,scalable/apps,32x32@2/apps\n\n"
              "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
              "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
              "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n");
        write(QStringLiteral("Parent/index.theme"),
              "[Icon Theme]\nName=Parent\nDirectories=22x22/apps\n\n[22x22/apps]\nSize=22\nType=Threshold\n");
        png(QStringLiteral("Test/16x16/apps/a.png"), 16);
        png(QStringLiteral("Test/48x48/apps/a.png"), 48);
        // Holds 64 pixels for a nominal size of 32 at scale 2, under the same name as the two
        // plain files, so a lookup that ignored the scale could pick it.
        png(QStringLiteral("Test/32x32@2/apps/a.png"), 64);
        write(QStringLiteral("Test/scalable/apps/b.svg"), kSvg);
        png(QStringLiteral("Parent/22x22/apps/c.png"), 22);
        png(QStringLiteral("d.png"), 10);
    }

    void write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = dir.filePath(relative);
        // Opening a QFile for writing does not create missing folders, so they are made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Writes a solid square of the given side; the image format follows from the file suffix.
    void png(const QString& relative, int side)
    {
        QDir().mkpath(QFileInfo(dir.filePath(relative)).path());
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(dir.filePath(relative)));
    }

    QString path(const QString& relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
};

TEST_F(IconThemeFixture, PicksTheNearestSize)
{
    IconTheme theme({dir.path()}, QStringLiteral("Test"));
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("a"), 16), path(QStringLiteral("Test/16x16/apps/a.png")));
    // 24 is 8 away from 16 but 24 away from 48; at 40 the distances swap.
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("a"), 24), path(QStringLiteral("Test/16x16/apps/a.png")));
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("a"), 40), path(QStringLiteral("Test/48x48/apps/a.png")));
    // Counted in pixels, the 64 pixel file would be nearer to 128 (64 away) than the 48 one (80
    // away).
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("a"), 128), path(QStringLiteral("Test/48x48/apps/a.png")))
        << "folders of another scale are not used";
    // 300 lies within the scalable folder's range of 8 to 512.
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("b"), 300), path(QStringLiteral("Test/scalable/apps/b.svg")));
}

TEST_F(IconThemeFixture, FallsBackToParentsThenUnthemedFiles)
{
    IconTheme theme({dir.path()}, QStringLiteral("Test"));
    // Only the parent has this icon, and its 22 pixel file is returned although 48 was asked for.
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("c"), 48), path(QStringLiteral("Parent/22x22/apps/c.png")));
    EXPECT_EQ(theme.lookupIcon(QStringLiteral("d"), 48), path(QStringLiteral("d.png")));
    EXPECT_TRUE(theme.lookupIcon(QStringLiteral("missing"), 48).isEmpty());
    // Seen from the Test folder this name leads to an existing icon, yet the answer must be empty.
    EXPECT_TRUE(theme.lookupIcon(QStringLiteral("../Test/16x16/apps/a"), 16).isEmpty());
    EXPECT_TRUE(theme.lookupIcon(QString(), 16).isEmpty());
}

TEST_F(IconThemeFixture, DecodesToTheAskedSizeKeepingShape)
{
    IconTheme theme({dir.path()}, QStringLiteral("Test"));
    // Names are tried in order, so the unknown first one falls through to the second.
    const QImage svg = theme.loadIcon({QStringLiteral("missing"), QStringLiteral("b")}, QSize(64, 64));
    // The 20x10 drawing grows by 64 / 20 = 3.2, which gives 64x32 and not a padded square.
    EXPECT_EQ(svg.size(), QSize(64, 32));
    EXPECT_EQ(svg.pixel(10, 10), qRgb(255, 0, 0));
    // 16 and 48 are equally far from 32; either source must be scaled to the asked size.
    EXPECT_EQ(theme.loadIcon({QStringLiteral("a")}, QSize(32, 32)).size(), QSize(32, 32));
    EXPECT_TRUE(theme.loadIcon({QStringLiteral("missing")}, QSize(32, 32)).isNull());
    EXPECT_TRUE(IconTheme::renderFile(path(QStringLiteral("Test/index.theme")), QSize(16, 16)).isNull());
}

// Another thread may ask at the same time as the first lookup reads the theme.
TEST_F(IconThemeFixture, AnswersFromManyThreads)
{
    IconTheme theme({dir.path()}, QStringLiteral("Test"));
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Widths cycle through 16, 17 and 18, so the threads ask for differing sizes as
                // well as equal ones.
                if (!theme.loadIcon({QStringLiteral("a")}, QSize(16 + i % 3, 16)).isNull())
                    ++found;
            }
        });
    }
    // The threads hold references to the theme and the counter on this stack, so they must end
    // before either is read or destroyed.
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 50 loads, none of which may fail.
    EXPECT_EQ(found.load(), 200);
}

TEST(IconNames, FromMimeTypesAndFiles)
{
    QMimeDatabase database;
    const QStringList jpeg = IconTheme::iconNamesForMimeType(database.mimeTypeForName(QStringLiteral("image/jpeg")));
    // Stops the test before first() is called on an empty list.
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EQ(jpeg.first(), QStringLiteral("image-jpeg"));
    EXPECT_TRUE(jpeg.contains(QStringLiteral("image-x-generic")));
    EXPECT_EQ(IconTheme::iconNamesForFile(QDir::tempPath()).first(), QStringLiteral("folder"));
}

TEST(SharedTheme, SystemThemeHasAFolderIcon)
{
    // The result depends on the machine, so the test is skipped where this theme folder is absent.
    if (!QDir(QStringLiteral("/usr/share/icons/Adwaita")).exists())
        GTEST_SKIP() << "no icon theme installed";
    EXPECT_EQ(IconTheme::shared().loadIcon({QStringLiteral("folder")}, QSize(48, 48)).size(), QSize(48, 48));
}

} // namespace
