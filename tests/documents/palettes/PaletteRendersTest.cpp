#include "documents/DocumentsFixture.h"
#include "documents/palettes/PaletteRenders.h"
#include "platform/mounts/MountTable.h"
#include "volumes/QWFileUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using DocumentsTest::waitFor;

namespace {

// Two network shares as the kernel's mount table lists them; nothing is read from them.
const QByteArray kShares = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "31 22 0:41 / /mnt/Hung rw - nfs4 server:/hung rw\n"
                           "32 22 0:42 / /mnt/Other rw - nfs4 server:/other rw\n";

// The shares' table in place for one test, the real one back after it; and renders that hang
// until released.
class HungShare : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        QFile table(_dir.filePath("mountinfo"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(kShares);
        table.close();
        MountTable::setMountInfoPathForTesting(table.fileName());
        QWFileUtils::rebuildSlowVolumes();
        PaletteRenders::setTimeLimit(std::chrono::milliseconds(20));
    }
    void TearDown() override
    {
        releaseAll();
        EXPECT_TRUE(waitFor([] { return PaletteRenders::rendersRunning() == 0; }));
        PaletteRenders::setTimeLimit(std::chrono::seconds(5));
        MountTable::setMountInfoPathForTesting(QString());
        QWFileUtils::rebuildSlowVolumes();
    }

    QString hangingRender(const QString& path)
    {
        return PaletteRenders::runBounded(path, [this] {
            std::unique_lock guard(_lock);
            _released.wait(guard, [this] { return _release; });
            return QStringLiteral("palette");
        });
    }
    void releaseAll()
    {
        {
            std::lock_guard guard(_lock);
            _release = true;
        }
        _released.notify_all();
    }

private:
    QTemporaryDir _dir;
    std::mutex _lock;
    std::condition_variable _released;
    bool _release = false;
};

// A share that stops answering holds a fixed number of render threads: once that many of its
// renders hang, the next ones fail at once without a thread, while other shares still render;
// once the hung renders end, the share renders again.
TEST_F(HungShare, HoldsAFixedNumberOfThreadsAndLaterRendersFailAtOnce)
{
    EXPECT_TRUE(hangingRender("/mnt/Hung/1.jpg").isNull());
    EXPECT_TRUE(hangingRender("/mnt/Hung/2.jpg").isNull());
    ASSERT_EQ(PaletteRenders::rendersRunning(), 2);
    for (const char* path : {"/mnt/Hung/3.jpg", "/mnt/Hung/4.jpg", "/mnt/Hung/5.jpg"})
        EXPECT_TRUE(hangingRender(path).isNull()) << path;
    EXPECT_EQ(PaletteRenders::rendersRunning(), 2) << "renders of a hung share took threads";

    EXPECT_EQ(PaletteRenders::runBounded("/mnt/Other/1.jpg", [] { return QStringLiteral("other"); }), "other");

    releaseAll();
    EXPECT_TRUE(waitFor([] { return PaletteRenders::rendersRunning() == 0; }));
    PaletteRenders::setTimeLimit(std::chrono::seconds(5));
    EXPECT_EQ(PaletteRenders::runBounded("/mnt/Hung/3.jpg", [] { return QStringLiteral("later"); }), "later");
}

} // namespace
