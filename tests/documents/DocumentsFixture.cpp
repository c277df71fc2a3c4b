/*
 * Starts the shared document index once per process, makes and changes files in the test home, and
 * waits for the index and caches to follow. A test starts the index, writes a file and then waits
 * for it, because indexing runs in the background. The waits poll and run the calling thread's
 * events in between, and return false on a timeout instead of failing the test.
 */
#include "DocumentsFixture.h"

#include "changelog/ZBMessageLog.h"
#include "documents/DocumentIndex.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocCaches.h"
#include "platform/fsevents/FileSystemEventStream.h"
#include "platform/mdindex/index/MDIndex.h"
#include "support/TestSupport.h"
#include "support/WiredLibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QThread>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <mutex>

#include <sys/stat.h>
#include <utime.h>

namespace DocumentsTest {

// Reading the metadata first keeps what the image already holds, and each keyword is added beside
// the old ones. Exiv2 reports errors by throwing, which is turned into a test failure here.
void writeKeywords(const QString& path, const QStringList& keywords)
{
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        ASSERT_TRUE(image.get());
        image->readMetadata();
        for (const QString& keyword : keywords) {
            Exiv2::Iptcdatum datum(Exiv2::IptcKey("Iptc.Application2.Keywords"));
            datum.setValue(keyword.toStdString());
            image->iptcData().add(datum);
        }
        image->writeMetadata();
    } catch (const std::exception& e) {
        FAIL() << "exiv2: " << e.what();
    }
}

void beginStartingDocuments()
{
    // A static's initializer runs once even with several threads calling, and later callers wait
    // until it has finished.
    static const bool begun = [] {
        FileSystemEventStream::defaultFileSystemEventStream()->setLatency(0.05);
        // Wired as the program wires them: the attribute caches ask the master query, which
        // answers none until a test sets one up.
        WiredLibraries::wireIndex();
        WiredLibraries::wireMasterQuery();
        DocumentIndex::startInBackground();
        return true;
    }();
    (void)begun;
}

bool startDocuments()
{
    beginStartingDocuments();
    // The answer is kept for the process: after one timeout each later call returns false without
    // waiting again.
    static const bool ready = [] {
        DocumentIndex::start();
        return MDIndex::shared().waitUntilReady(std::chrono::seconds(60));
    }();
    return ready;
}

// Only joins the strings; makeFile and makeImage create the folders.
QString homePath(const QString& relative)
{
    return VoskTest::homeFolder() + u'/' + relative;
}

QString freshHomeFolder(const QString& relative)
{
    static std::mutex lock;
    static QHash<QString, int> calls;
    int call = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A new name starts at 0, so its first call counts 1 and keeps the plain name.
        call = ++calls[relative];
    }
    return homePath(call == 1 ? relative : relative + u'-' + QString::number(call));
}

void makeImage(const QString& path, QSize size)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The suffix is compared with case, so a name ending in .JPG is written as PNG.
    const char* format = path.endsWith(u".jpg") ? "JPEG" : "PNG";
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

void makeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Opening for writing empties an existing file; the contents are flushed when the QFile closes
    // on return.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

void touchBy(const QString& path, int seconds)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    // The access time is kept. These times hold whole seconds, so a modification time of 1000.7
    // moved by 2 becomes 1002.
    struct utimbuf times {st.st_atime, st.st_mtime + seconds};
    ASSERT_EQ(::utime(name.constData(), &times), 0);
}

// pred is asked at least once and usually often, so it must bear repeating. The short sleep leaves
// time to other threads.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool waitUntilIndexed(const QString& path)
{
    return waitFor([&] { return MDIndex::shared().indexedItemForPath(path) != nullptr; });
}

// True at once for a path that was never indexed, so wait for its indexing before removing the
// file.
bool waitUntilNotIndexed(const QString& path)
{
    return waitFor([&] { return MDIndex::shared().indexedItemForPath(path) == nullptr; });
}

bool waitUntilUserTagsCached(const QString& path, int count)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Nanoseconds in one number, to match the item's stamp: 5 s and 250 ns give 5000000250. It is
    // read once, so the file must not change during the wait.
    const qint64 ctime = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    const bool read = waitFor([&] {
        const MDItemRef item = MDIndex::shared().indexedItemForPath(path);
        return item && item->stamp().ctime == ctime && item->valueForAttribute(QStringLiteral("kMDItemXVUserTags")).isValid();
    });
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    // The second wait starts only if the first succeeded, and each has its own timeout. The lock
    // is held just for the cached reading.
    return read && doc && waitFor([&] {
        if (doc->tagNamesOfTypeUserEntered().size() != count)
            return false;
        std::lock_guard guard(sUserTags->lock());
        return doc->tagNamesOfTypeUserEnteredIfCached_NoLock().size() == count;
    });
}

QStringList loggedPaths(const char* key)
{
    // Repeated messages for a path are all kept, in the log's order.
    QStringList paths;
    for (const ZBEngineMessage& message : ZBMessageLog::globalMessages().messagesSince(-1e12)) {
        if (message.key == QLatin1String(key))
            paths.append(message.value);
    }
    return paths;
}

} // namespace DocumentsTest
