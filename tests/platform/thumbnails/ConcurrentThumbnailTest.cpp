/*
 * Eight threads each make twelve thumbnail requests over four files, and the test passes if a
 * shared atomic count of wrong answers stays at zero. The files are all written before the first
 * thread starts, and the test does not touch them again. The count is read only after the joins,
 * when no thread can still add to it.
 */
#include "platform/thumbnails/Thumbnailer.h"

#include "ThumbnailFixtures.h"

#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

using namespace ThumbnailFixtures;

// Every kind of file from many threads at once, shared cache included: each thread must get the
// same answer it would get alone (run under ThreadSanitizer to see races).
TEST_F(ThumbnailTest, ManyThreadsAtOnceGetTheirThumbnails)
{
    const QString jpeg = file("photo.jpg");
    const QString pdf = file("page.pdf");
    const QString raw = file("camera.nef");
    const QString other = file("data.qqzz");
    ASSERT_TRUE(saveImage(markedImage({1200, 900}, Qt::blue), jpeg, "jpg"));
    ASSERT_TRUE(writeOnePagePdf(pdf));
    ASSERT_TRUE(saveImage(markedImage({800, 600}, Qt::blue), raw, "jpg"));
    ASSERT_TRUE(setExifThumbnail(raw, markedImage({160, 120}, Qt::green)));
    QFile out(other);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("plain bytes");
    out.close();

    const struct {
        QString path;
        ThumbnailSource source;
        ThumbnailSource cachedSource;
    } expected[] = {
        {jpeg, ThumbnailSource::Image, ThumbnailSource::SharedCache},
        {pdf, ThumbnailSource::Pdf, ThumbnailSource::SharedCache},
        {raw, ThumbnailSource::RawPreview, ThumbnailSource::SharedCache},
        {other, ThumbnailSource::Icon, ThumbnailSource::Icon},
    };
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The loop changes t, so each thread needs its own copy; the rest is captured by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                // Thread 1 starts at the PDF and thread 5 does too, so two threads can ask for the
                // same uncached file together; twelve rounds visit each file three times.
                const auto& e = expected[(t + i) % 4];
                const ThumbnailResult result = Thumbnailer::thumbnail(e.path, {100, 100});
                // Whichever thread comes first renders the file and later ones may find its entry,
                // so both sources are right.
                const bool sourceOk = result.source == e.source || result.source == e.cachedSource;
                if (result.isNull() || !sourceOk || result.image.width() > 100 || result.image.height() > 100)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
