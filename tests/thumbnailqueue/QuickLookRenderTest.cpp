/*
 * Checks the decisions made around a QuickLook render: whether icon mode applies, which of two
 * backend functions makes the picture, how wide the queue is, when a render counts as slow and
 * when a path is swapped for a reduced copy. Tests on the fixture install a fake backend or change
 * preferences, while the plain rule tests call the rule functions directly. Preferences act
 * through a cache, so updateCachedPrefs has to run after they are set and before the answers are
 * read.
 */
#include "QueueFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace QueueTest;

namespace {

using QuickLookRenderTest = QueueFixture;

TEST_F(QuickLookRenderTest, IconModeFollowsTheBorderPreferences)
{
    // These first checks rely on no border preference being set when the test starts.
    EXPECT_TRUE(ZBQuickLook::noQuickLookBorders());
    EXPECT_FALSE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.jpg"), QSizeF(200, 200)));
    EXPECT_FALSE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.txt"), QSizeF(64, 64)));

    // With image borders alone, both summary questions answer no: there are some borders, but not
    // for every kind. The 512 box stays out of icon mode until the preference for large thumbnails
    // is set below.
    setPreference("ZBQuicklookBordersImages", true);
    ZBQuickLook::updateCachedPrefs();
    EXPECT_FALSE(ZBQuickLook::noQuickLookBorders());
    EXPECT_FALSE(ZBQuickLook::allQuickLookBorders());
    EXPECT_TRUE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.jpg"), QSizeF(200, 200)));
    EXPECT_FALSE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.jpg"), QSizeF(512, 512)));
    EXPECT_FALSE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.mov"), QSizeF(200, 200)));

    setPreference("ZBQuicklookBordersMovies", true);
    setPreference("ZBQuicklookBordersOther", true);
    setPreference("ZBQuicklookBordersOnLargeThumbs", true);
    ZBQuickLook::updateCachedPrefs();
    EXPECT_TRUE(ZBQuickLook::allQuickLookBorders());
    EXPECT_TRUE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.jpg"), QSizeF(512, 512)));
    EXPECT_TRUE(ZBQuickLook::useIconMode(QStringLiteral("/p/a.mov"), QSizeF(200, 200)));
}

// The request carries the icon mode to the thumbnailer; large JPEG and PNG requests skip it for
// the direct decode unless icon mode is kept for large thumbnails.
TEST_F(QuickLookRenderTest, LargeJpegAndPngGoToTheDirectDecode)
{
    struct Row {
        const char* path;
        QSizeF box;
        bool direct;
    };
    // One side above 256 is enough for the direct decode: 257 by 10 goes there, 256 by 256 does
    // not. The extension must match exactly, so jpeg and PNG take the ordinary route even at 512.
    const Row rows[] = {
        {"/p/big.jpg", {512, 512}, true},   {"/p/big.JPG", {300, 100}, true},  {"/p/big.png", {257, 10}, true},
        {"/p/big.jpeg", {512, 512}, false}, {"/p/big.PNG", {512, 512}, false}, {"/p/small.jpg", {256, 256}, false},
    };
    std::atomic<int> direct{0};
    QuickLookBackend backend = emptyBackend();
    backend.imageThumbnail = [&](const QString&, QSizeF box) {
        ++direct;
        return filled(box);
    };
    backend.thumbnail = [](const QString&, QSizeF box, bool) { return filled(box); };
    ZBQuickLook::setBackend(backend);
    for (const Row& row : rows) {
        // Both backend functions return a picture, so only this counter tells the routes apart; it
        // starts afresh for each row.
        direct = 0;
        QVariantMap request;
        EXPECT_FALSE(ZBQuickLook::renderImageWithQuickLook(QString::fromLatin1(row.path), row.box, &request).isNull());
        EXPECT_EQ(direct.load(), row.direct ? 1 : 0) << row.path;
        EXPECT_EQ(request.value(kQLThumbnailOptionIconModeKey), QVariant(false)) << row.path;
    }

    setPreference("ZBQuicklookBordersImages", true);
    setPreference("ZBQuicklookBordersOnLargeThumbs", true);
    ZBQuickLook::updateCachedPrefs();
    // Same file and box as the first row, which went to the direct decode; icon mode for large
    // thumbnails now keeps it away from there.
    direct = 0;
    QVariantMap request;
    ZBQuickLook::renderImageWithQuickLook(QStringLiteral("/p/big.jpg"), QSizeF(512, 512), &request);
    EXPECT_EQ(direct.load(), 0);
    EXPECT_EQ(request.value(kQLThumbnailOptionIconModeKey), QVariant(true));
}

TEST(QuickLookRules, QueueWidth)
{
    // With the flag set the width is 3 whatever the second number is. Without it the step lies
    // between 2, which gives 6, and 3, which gives 12.
    EXPECT_EQ(ZBQuickLook::queueWidth(true, 8), 3);
    EXPECT_EQ(ZBQuickLook::queueWidth(false, 8), 12);
    EXPECT_EQ(ZBQuickLook::queueWidth(false, 3), 12);
    EXPECT_EQ(ZBQuickLook::queueWidth(false, 2), 6);
    EXPECT_EQ(ZBQuickLook::queueWidth(false, 1), 6);
    EXPECT_EQ(ZBQuickLook::queueWidth(true, 1), 3);
}

TEST(QuickLookRules, ExtensionsForTheDirectDecode)
{
    for (const char* ok : {"JPG", "jpg", "png"})
        EXPECT_TRUE(ZBQuickLook::extensionOKForHomeBrew(QString::fromLatin1(ok))) << ok;
    for (const char* no : {"", "PNG", "jpeg", "Jpg", "gif"})
        EXPECT_FALSE(ZBQuickLook::extensionOKForHomeBrew(QString::fromLatin1(no))) << no;
}

// Slow means above 1.3 s times the load (2 x renders / processors, within 1..3), and only from
// the 21st render on.
TEST(QuickLookRules, SlowRendersAfterTheFirstTwenty)
{
    // Even 100 seconds is not slow at the 20th render. One render on 4 processors gives 2 x 1 / 4
    // = 0.5, raised to 1, so the limit is 1.3 s.
    EXPECT_FALSE(ZBQuickLook::renderWasSlow(100.0, 1, 4, 20));
    EXPECT_TRUE(ZBQuickLook::renderWasSlow(1.31, 1, 4, 21));
    EXPECT_FALSE(ZBQuickLook::renderWasSlow(1.29, 1, 4, 21));
    // 2 x 4 / 4 = 2 puts the limit at 2.6 s, between 2.5 and 2.7.
    EXPECT_FALSE(ZBQuickLook::renderWasSlow(2.5, 4, 4, 50));   // load 2
    EXPECT_TRUE(ZBQuickLook::renderWasSlow(2.7, 4, 4, 50));
    // 2 x 12 / 2 = 12 is cut to 3, so the limit is 3.9 s.
    EXPECT_FALSE(ZBQuickLook::renderWasSlow(3.8, 12, 2, 50));  // load capped at 3
    EXPECT_TRUE(ZBQuickLook::renderWasSlow(4.0, 12, 2, 50));
    // A processor count of 0 must not upset the division, and the negative render count still
    // leaves the limit at 1.3 s.
    EXPECT_TRUE(ZBQuickLook::renderWasSlow(1.31, -3, 0, 50));  // never below 1
}

TEST(QuickLookRules, IPhotoReducedCopyWhenItExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString library = dir.path() + QStringLiteral("/iPhoto Library/");
    QDir().mkpath(library + QStringLiteral("Data/2009"));
    // An empty file will do, since the path is swapped on the strength of the file's existence,
    // not its content.
    QFile reduced(library + QStringLiteral("Data/2009/a.jpg"));
    ASSERT_TRUE(reduced.open(QIODevice::WriteOnly));
    reduced.close();

    EXPECT_EQ(ZBQuickLook::iPhotoSpeedHack(library + QStringLiteral("Originals/2009/a.jpg")), reduced.fileName());
    EXPECT_EQ(ZBQuickLook::iPhotoSpeedHack(library + QStringLiteral("Modified/2009/a.jpg")), reduced.fileName());
    // Data holds no b.jpg, so the path must come back unchanged.
    const QString missing = library + QStringLiteral("Originals/2009/b.jpg");
    EXPECT_EQ(ZBQuickLook::iPhotoSpeedHack(missing), missing);
    const QString elsewhere = dir.path() + QStringLiteral("/iphoto library/Originals/2009/a.jpg");
    EXPECT_EQ(ZBQuickLook::iPhotoSpeedHack(elsewhere), elsewhere);
}

TEST_F(QuickLookRenderTest, EmptyPathRendersNothing)
{
    QuickLookBackend backend = emptyBackend();
    // This would supply an icon for whatever path it is given, so a null result shows that an
    // empty path stops before the icon fallback.
    backend.fileIcon = [](const QString&, QSizeF box) { return filled(box); };
    ZBQuickLook::setBackend(backend);
    EXPECT_TRUE(ZBQuickLook::renderImageWithQuickLook(QString(), QSizeF(64, 64), nullptr).isNull());
}

} // namespace
