/*
 * Checks the shared thumbnail cache from both sides: directly through its naming, store and lookup
 * functions, and through the thumbnailer that fills and reads it. The fixture points the cache at
 * a temporary folder, so entries appear under fCache.path() + "/thumbnails". Most tests write a
 * source file first, because an entry is tied to that file's URI and modification time, and then
 * store, alter one of the two and look up again. Pixel size and colour tell which picture an
 * answer came from.
 */
#include "platform/thumbnails/FreedesktopThumbnailCache.h"

#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace ThumbnailFixtures;

using Cache = FreedesktopThumbnailCache;

namespace {

// Moves the file's modification time by seconds, as a later save would.
void touch(const QString& path, int seconds)
{
    // ReadWrite keeps the file's bytes, where WriteOnly alone would truncate them, and setFileTime
    // needs an open file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Counted from the file's present time and not from the clock, so repeated calls keep moving
    // it forward.
    const QDateTime modified = QFileInfo(path).lastModified().addSecs(seconds);
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Gives an empty array when the file cannot be opened, which the concurrent reader below takes as
// "no entry yet".
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(FreedesktopThumbnailNames, NameIsTheMd5OfTheFileUri)
{
    // The example of the desktop's thumbnail rules.
    EXPECT_EQ(Cache::uriForPath("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
    EXPECT_EQ(Cache::entryName("/home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // Escaped as the desktop's libraries do: UTF-8 bytes, blanks, ';' and brackets; '~' and '=' not.
    EXPECT_EQ(Cache::uriForPath(QString::fromUtf8("/tmp/a b/\xc3\xa9t\xc3\xa9;x[1]~=.jpg")),
              "file:///tmp/a%20b/%C3%A9t%C3%A9%3Bx%5B1%5D~=.jpg");
    EXPECT_EQ(Cache::uriForPath("/tmp/./x/../y.png"), "file:///tmp/y.png");
}

TEST(FreedesktopThumbnailNames, BucketCoveringTheBox)
{
    // The longer side picks the smallest bucket that covers it: 129 by 10 is just past 128 and
    // goes to 256. Above 1024, or with a side of zero or less, there is no bucket and the answer
    // is 0.
    const struct {
        QSize box;
        int bucket;
    } cases[] = {
        {{128, 128}, 128}, {{129, 10}, 256}, {{200, 200}, 256}, {{10, 512}, 512},
        {{1024, 1024}, 1024}, {{1025, 1}, 0}, {{0, 0}, 0}, {{-5, 100}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cache::bucketSizeForBox(c.box), c.bucket) << c.box.width() << "x" << c.box.height();
    EXPECT_EQ(Cache::bucketFolderName(256), "large");
    EXPECT_EQ(Cache::bucketFolderName(1024), "xx-large");
    EXPECT_TRUE(Cache::bucketFolderName(300).isEmpty());
}

TEST_F(ThumbnailTest, StoredEntryIsAPrivatePngStampedWithUriAndMTime)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(Cache::store(path, markedImage({200, 150}, Qt::blue)));

    const QString entry = Cache::entryPath(path, 256);
    EXPECT_EQ(QFileInfo(entry).absolutePath(), fCache.path() + "/thumbnails/large");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner alone may read and
    // write the entry, and below, enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(fCache.path() + "/thumbnails").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Plain tEXt chunks, which every reader of the cache understands.
    const QByteArray png = contents(entry);
    // The explicit length keeps the zero byte that ends a tEXt keyword: 4 for the chunk type, 10
    // for the keyword and 1 for the zero make 15. Without it the search would not prove that the
    // URI follows its keyword directly.
    EXPECT_TRUE(png.contains(QByteArray("tEXtThumb::URI\0", 15) + Cache::uriForPath(path)));
    const QByteArray mtime = QByteArray::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
    EXPECT_TRUE(png.contains(QByteArray("tEXtThumb::MTime\0", 17) + mtime));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(200, 150));
}

TEST_F(ThumbnailTest, RoundTripServesSmallerBoxesAndNotLargerOnes)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(Cache::store(path, markedImage({200, 150}, Qt::blue)));

    // The 800 by 600 photo fitted to 200 by 200 is 200 by 150, exactly what was stored, so the
    // entry is served unscaled.
    EXPECT_EQ(Cache::lookup(path, {200, 200}).size(), QSize(200, 150));
    EXPECT_EQ(Cache::lookup(path, {128, 128}).size(), QSize(128, 96)); // from large, scaled
    EXPECT_TRUE(Cache::lookup(path, {256, 256}).isNull());              // too small for it
    EXPECT_TRUE(Cache::lookup(path, {2000, 2000}).isNull());            // no folder covers it
}

TEST_F(ThumbnailTest, WholeImageEntryServesLargerBoxes)
{
    const QString path = file("small.png");
    ASSERT_TRUE(saveImage(markedImage({150, 100}, Qt::blue), path, "png"));
    // Rendered through the thumbnailer, which records that it holds the whole image.
    EXPECT_EQ(Thumbnailer::thumbnail(path, {200, 200}).source, ThumbnailSource::Image);
    // A box of 256 is refused for the 200 by 150 entry in the test above, but here the entry
    // already holds all 150 by 100 pixels of its source and no render could give more.
    EXPECT_EQ(Cache::lookup(path, {256, 256}).size(), QSize(150, 100));
}

// A source that is itself a thumbnail (or any PNG with text chunks) passes none of its texts on:
// an entry holds our stamps only, once each, and so stays valid.
TEST_F(ThumbnailTest, EntryCarriesOnlyItsOwnTexts)
{
    const QString path = file("thumbnail-of-something.png");
    QImage source = markedImage({150, 100}, Qt::blue);
    // These stamps name a wrong time and a wrong file. If they reached the entry beside the real
    // ones, a reader could pick them up and take the entry for stale.
    source.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("12345"));
    source.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere.jpg"));
    source.setText(QStringLiteral("Software"), QStringLiteral("another program"));
    ASSERT_TRUE(saveImage(source, path, "png"));

    EXPECT_EQ(Thumbnailer::thumbnail(path, {200, 200}).source, ThumbnailSource::Image);
    const QByteArray png = contents(Cache::entryPath(path, 256));
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(png.count("Thumb::MTime"), 1);
    EXPECT_EQ(png.count("Thumb::URI"), 1);
    EXPECT_FALSE(png.contains("elsewhere"));
    EXPECT_FALSE(png.contains("another program"));
    // The second request proves that the entry just written passes the cache's own validity check.
    EXPECT_EQ(Thumbnailer::thumbnail(path, {200, 200}).source, ThumbnailSource::SharedCache);
}

TEST_F(ThumbnailTest, EntryIsStaleOnceTheFileIsTouched)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), path, "jpg"));
    ASSERT_TRUE(Cache::store(path, markedImage({200, 150}, Qt::blue)));
    // Shows that the entry is valid beforehand, so the null result below can only come from the
    // changed time.
    ASSERT_FALSE(Cache::lookup(path, {200, 200}).isNull());

    touch(path, 10);
    EXPECT_TRUE(Cache::lookup(path, {200, 200}).isNull());
    // A render that read the file before the change may not stamp the new time on old pixels.
    const qint64 before = Cache::modifiedSeconds(path) - 10;
    // If the entry was stamped at T, the file now stands at T + 10 and before is T again; the
    // store is refused because the two differ.
    EXPECT_FALSE(Cache::store(path, markedImage({200, 150}, Qt::blue), QSize(), before));
}

TEST_F(ThumbnailTest, EntryOfAnotherUriIsNotServed)
{
    const QString first = file("first.jpg");
    const QString second = file("second.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), first, "jpg"));
    ASSERT_TRUE(QFile::copy(first, second));
    ASSERT_TRUE(Cache::store(first, markedImage({200, 150}, Qt::blue)));
    // The same modification time, but the entry names the first file.
    touch(second, int(Cache::modifiedSeconds(first) - Cache::modifiedSeconds(second)));
    // The copy lies under the name that a lookup for the second file computes, and its time stamp
    // matches, so the URI inside is the only thing left to give it away.
    ASSERT_TRUE(QFile::copy(Cache::entryPath(first, 256), Cache::entryPath(second, 256)));
    EXPECT_TRUE(Cache::lookup(second, {200, 200}).isNull());
}

TEST_F(ThumbnailTest, OtherProgramsEntriesServeAndAreNotShrunk)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({1024, 768}, Qt::blue), path, "jpg"));
    // As another program writes it (Qt's own text chunks), 256 wide.
    QImage theirs = markedImage({256, 192}, Qt::green);
    theirs.setText("Thumb::URI", QString::fromLatin1(Cache::uriForPath(path)));
    theirs.setText("Thumb::MTime", QString::number(Cache::modifiedSeconds(path)));
    ASSERT_TRUE(QDir().mkpath(fCache.path() + "/thumbnails/large"));
    // Saved directly and not through store, so the folder has to be made first.
    ASSERT_TRUE(theirs.save(Cache::entryPath(path, 256), "png"));

    const ThumbnailResult result = Thumbnailer::thumbnail(path, {200, 200});
    EXPECT_EQ(result.source, ThumbnailSource::SharedCache);
    EXPECT_EQ(result.image.size(), QSize(200, 150));
    // Green can only come from the other program's entry, since the photo is blue there; 256 by
    // 192 fitted to 200 by 200 gives the 200 by 150 above.
    EXPECT_GT(colourAt(result.image, 0.75, 0.75).green(), 150);
    // The entry in place is still valid and larger than the one offered, so it is kept: replacing
    // it would lose pixels for boxes between 200 and 256.
    EXPECT_FALSE(Cache::store(path, markedImage({200, 150}, Qt::blue)));
    EXPECT_EQ(QImageReader(Cache::entryPath(path, 256)).size(), QSize(256, 192));
}

TEST_F(ThumbnailTest, ThumbnailerWritesLargeAndThenReadsIt)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({1600, 1200}, Qt::blue), path, "jpg"));
    const ThumbnailResult first = Thumbnailer::thumbnail(path, {200, 200});
    EXPECT_EQ(first.source, ThumbnailSource::Image);
    // A box of 200 belongs to the 256 bucket, so that is the size to ask the entry path for.
    EXPECT_TRUE(QFileInfo::exists(Cache::entryPath(path, 256)));
    const ThumbnailResult second = Thumbnailer::thumbnail(path, {200, 200});
    EXPECT_EQ(second.source, ThumbnailSource::SharedCache);
    EXPECT_EQ(second.image.size(), QSize(200, 150));
}

TEST_F(ThumbnailTest, NothingIsWrittenForFilesInsideTheCacheOrForIcons)
{
    ASSERT_TRUE(QDir().mkpath(fCache.path() + "/thumbnails/large"));
    const QString inside = fCache.path() + "/thumbnails/large/some.png";
    ASSERT_TRUE(saveImage(markedImage({400, 300}, Qt::blue), inside, "png"));
    EXPECT_TRUE(Cache::isInsideCache(inside));
    EXPECT_FALSE(Cache::store(inside, markedImage({200, 150}, Qt::blue)));
    // A picture inside the cache still gets a thumbnail, but it is rendered from the file and
    // leaves no entry of its own.
    EXPECT_EQ(Thumbnailer::thumbnail(inside, {200, 200}).source, ThumbnailSource::Image);
    EXPECT_FALSE(QFileInfo::exists(Cache::entryPath(inside, 256)));

    const QString unknown = file("data.qqzz");
    QFile out(unknown);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("nothing to see");
    out.close();
    EXPECT_TRUE(Thumbnailer::thumbnail(unknown, {200, 200}).isIcon());
    EXPECT_FALSE(QFileInfo::exists(Cache::entryPath(unknown, 256)));
}

// One thread rereads the entry without pause while this one replaces it thirty times. Each read
// must find either no file or a complete PNG.
TEST_F(ThumbnailTest, ReadersNeverSeeAPartialEntry)
{
    const QString path = file("photo.jpg");
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), path, "jpg"));
    const QString entry = Cache::entryPath(path, 256);
    // Noisy pixels make entries large enough that a partial write would be visible.
    QImage noisy(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));

    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::atomic<int> broken{0};
    std::thread reader([&] {
        while (!done.load()) {
            const QByteArray bytes = contents(entry);
            // Before the first store there is nothing to read; that is neither a sighting nor a
            // broken entry.
            if (bytes.isEmpty())
                continue;
            ++seen;
            if (QImage::fromData(bytes, "png").isNull())
                ++broken;
        }
    });
    for (int i = 0; i < 30; ++i) {
        // Stamps hold whole seconds, so one second is the smallest step that makes the entry
        // stale.
        touch(path, 1); // each store then replaces a stale entry
        EXPECT_TRUE(Cache::store(path, noisy));
    }
    // Must come before the join, as the reader loops until it sees the flag.
    done = true;
    reader.join();
    // Without at least one sighting, a count of zero broken entries would prove nothing.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    // Hidden files are listed too, so a temporary file left behind by any of the thirty stores
    // would show up here.
    EXPECT_EQ(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(entry).fileName()});
}
