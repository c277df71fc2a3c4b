#include "QueueFixture.h"

#include <QTest>

#include <stdexcept>

using namespace QueueTest;

namespace {

struct BoxLog {
    std::mutex lock;
    QList<QPair<QString, QSizeF>> calls;
    void add(const QString& path, QSizeF box)
    {
        std::lock_guard guard(lock);
        calls.append({path, box});
    }
    int count(const QString& path, QSizeF box)
    {
        std::lock_guard guard(lock);
        return int(calls.count({path, box}));
    }
};

using QuickLookQueueTest = QueueFixture;

// A second request for the same file and box while the first waits or runs must not render
// again; another box or another requester is another render.
TEST_F(QuickLookQueueTest, EqualRequestsRenderOnce)
{
    RenderGate gate;
    BoxLog log;
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [&](const QString& path, QSizeF box, bool) {
        log.add(path, box);
        gate.enter();
        return filled(box);
    };
    ZBQuickLook::setBackend(backend);

    Callbacks callbacks;
    const QString path = QStringLiteral("/pictures/a.dat");
    submit(path, QSizeF(200, 200), requester, callbacks, {{"makeJPEG", true}});
    ASSERT_TRUE(gate.waitForInside(1));
    submit(path, QSizeF(200, 200), requester, callbacks, {{"makeJPEG", true}});   // running: skipped
    submit(path, QSizeF(200, 200), requester, callbacks, {{"makeJPEG", false}});  // format takes no part
    submit(path, QSizeF(100, 100), requester, callbacks, {{"makeJPEG", true}});   // another box
    auto other = std::make_shared<int>(1);
    submit(path, QSizeF(200, 200), other, callbacks, {{"makeJPEG", true}});       // another requester
    EXPECT_EQ(ZBQuickLook::totalRequests(), 3);

    gate.open();
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.count(path, QSizeF(200, 200)), 2);
    EXPECT_EQ(log.count(path, QSizeF(100, 100)), 1);
    EXPECT_EQ(callbacks.requests().size(), 3);
    EXPECT_EQ(ZBQuickLook::totalRequests(), 0);

    // Once the first has finished, the same request renders again.
    submit(path, QSizeF(200, 200), requester, callbacks, {{"makeJPEG", true}});
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.count(path, QSizeF(200, 200)), 3);
}

TEST_F(QuickLookQueueTest, SizeZeroMeans1024)
{
    BoxLog log;
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [&](const QString& path, QSizeF box, bool) {
        log.add(path, box);
        return filled(QSizeF(10, 10));
    };
    ZBQuickLook::setBackend(backend);
    Callbacks callbacks;
    submit(QStringLiteral("/z.dat"), QSizeF(0, 0), requester, callbacks);
    submit(QStringLiteral("/y.dat"), QSizeF(-5, 300), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(2));
    EXPECT_EQ(log.count(QStringLiteral("/z.dat"), QSizeF(1024, 1024)), 1);
    EXPECT_EQ(log.count(QStringLiteral("/y.dat"), QSizeF(1024, 1024)), 1);
}

// A thumbnailer that has nothing at 16 by 16 is asked at 32 by 32 and the result scaled down.
TEST_F(QuickLookQueueTest, SixteenSquareIsMadeFromThirtyTwo)
{
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [](const QString&, QSizeF box, bool) {
        return box == QSizeF(32, 32) ? filled(box) : QImage();
    };
    ZBQuickLook::setBackend(backend);
    Callbacks callbacks;
    submit(QStringLiteral("/small.dat"), QSizeF(16, 16), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(1));
    EXPECT_EQ(callbacks.image(0).size(), QSize(16, 16));
}

// Nothing renders: the file's icon, each side limited to 512; on a slow volume the type's icon,
// so the file is not opened there.
TEST_F(QuickLookQueueTest, NothingRenderedGivesTheIcon)
{
    BoxLog fileIcons;
    BoxLog typeIcons;
    QuickLookBackend backend = emptyBackend();
    backend.fileIcon = [&](const QString& path, QSizeF box) {
        fileIcons.add(path, box);
        return filled(box);
    };
    backend.typeIcon = [&](const QString& uti, QSizeF box) {
        typeIcons.add(uti, box);
        return filled(box);
    };
    backend.isOnSlowVolume = [](const QString& path) { return path.startsWith(QLatin1String("/net/")); };
    ZBQuickLook::setBackend(backend);

    Callbacks callbacks;
    submit(QStringLiteral("/local/doc.dat"), QSizeF(1024, 600), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(1));
    EXPECT_EQ(callbacks.image(0).size(), QSize(512, 512));
    EXPECT_EQ(fileIcons.count(QStringLiteral("/local/doc.dat"), QSizeF(512, 512)), 1);

    submit(QStringLiteral("/net/share/doc.dat"), QSizeF(64, 64), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(2));
    EXPECT_FALSE(callbacks.image(1).isNull());
    std::lock_guard guard(typeIcons.lock);
    EXPECT_EQ(typeIcons.calls.size(), 1);
    EXPECT_EQ(fileIcons.count(QStringLiteral("/net/share/doc.dat"), QSizeF(64, 64)), 0);
}

// Five slow-volume renders at once: all five threads start, only two are ever inside the
// renderer, and the others go in as places free up.
TEST_F(QuickLookQueueTest, AtMostTwoSlowVolumeRendersAtOnce)
{
    RenderGate gate;
    QuickLookBackend backend = emptyBackend();
    backend.isOnSlowVolume = [](const QString&) { return true; };
    backend.thumbnail = [&](const QString&, QSizeF box, bool) {
        gate.enter();
        return filled(box);
    };
    ZBQuickLook::setBackend(backend);

    Callbacks callbacks;
    for (int i = 0; i < 5; ++i)
        submit(QStringLiteral("/net/file%1.dat").arg(i), QSizeF(100, 100), requester, callbacks);
    ASSERT_TRUE(gate.waitForInside(2));
    // Every render is running; three of them wait at the gate, none inside the renderer.
    EXPECT_TRUE(waitUntil([] { return gQuickLookThreadsRunning.load() == 5; }));
    EXPECT_EQ(gCountSlowQuickLookRequests.load(), 2);

    for (int done = 1; done <= 5; ++done) {
        gate.passOne();
        ASSERT_TRUE(callbacks.waitFor(done));
    }
    EXPECT_EQ(gate.maxInside(), 2);
    EXPECT_EQ(gCountSlowQuickLookRequests.load(), 0);
}

TEST_F(QuickLookQueueTest, LocalRendersAreNotGated)
{
    RenderGate gate;
    installGatedBackend(gate);
    Callbacks callbacks;
    for (int i = 0; i < 3; ++i)
        submit(QStringLiteral("/local/file%1.dat").arg(i), QSizeF(100, 100), requester, callbacks);
    EXPECT_TRUE(gate.waitForInside(3));
    gate.open();
    // The gate lives in this test: its renders end before it does.
    ZBQuickLook::waitUntilAllOperationsAreFinished();
}

// Whatever the backend throws, the requester hears back (with an empty image), and the file is
// remembered as bad.
TEST_F(QuickLookQueueTest, ThrowingBackendStillCallsBack)
{
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [](const QString& path, QSizeF, bool) -> QImage {
        if (path.endsWith(QLatin1String("std.dat")))
            throw std::runtime_error("corrupt");
        throw 42;
    };
    ZBQuickLook::setBackend(backend);
    Callbacks callbacks;
    submit(QStringLiteral("/bad/std.dat"), QSizeF(100, 100), requester, callbacks);
    submit(QStringLiteral("/bad/other.dat"), QSizeF(100, 100), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(2));
    EXPECT_TRUE(callbacks.image(0).isNull());
    EXPECT_TRUE(callbacks.image(1).isNull());
    EXPECT_NE(thumbnailRequestImage(callbacks.requests().value(0)), nullptr);
    EXPECT_EQ(ZBQuickLook::cleanOutBadDocs({QStringLiteral("/bad/std.dat"), QStringLiteral("/good.dat"),
                                            QStringLiteral("/bad/other.dat")}),
              QStringList{QStringLiteral("/good.dat")});
}

// A throw before the render proper (the slow-volume question) must not lose the callback either.
TEST_F(QuickLookQueueTest, ThrowOutsideTheRendererStillCallsBack)
{
    QuickLookBackend backend = emptyBackend();
    backend.isOnSlowVolume = [](const QString&) -> bool { throw std::runtime_error("mount table"); };
    ZBQuickLook::setBackend(backend);
    Callbacks callbacks;
    submit(QStringLiteral("/x.dat"), QSizeF(100, 100), requester, callbacks);
    ASSERT_TRUE(callbacks.waitFor(1));
    EXPECT_TRUE(callbacks.image(0).isNull());
}

TEST_F(QuickLookQueueTest, CallbackOnTheMainThreadWhenAsked)
{
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [](const QString&, QSizeF box, bool) { return filled(box); };
    ZBQuickLook::setBackend(backend);
    Callbacks callbacks;
    submit(QStringLiteral("/main.dat"), QSizeF(50, 50), requester, callbacks, {}, true);
    submit(QStringLiteral("/worker.dat"), QSizeF(50, 50), requester, callbacks, {}, false);
    // The main thread's loop must turn for its callback to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return callbacks.requests().size() >= 2; }, 20000));
    ASSERT_EQ(callbacks.requests().size(), 2);
    for (int i = 0; i < 2; ++i) {
        const bool onMain = callbacks.threads().at(i) == QCoreApplication::instance()->thread();
        EXPECT_EQ(onMain, callbacks.requests().at(i).value(kZBThumbnailRequestFileKey) == QStringLiteral("/main.dat"));
    }
}

TEST_F(QuickLookQueueTest, GoneRequesterIsNotCalled)
{
    RenderGate gate;
    installGatedBackend(gate);
    Callbacks callbacks;
    auto owner = std::make_shared<int>(7);
    submit(QStringLiteral("/gone.dat"), QSizeF(50, 50), owner, callbacks);
    ASSERT_TRUE(gate.waitForInside(1));
    owner.reset();
    gate.open();
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(callbacks.requests().isEmpty());
}

// Cancelling a path drops its waiting renders (never called back) and leaves the others.
TEST_F(QuickLookQueueTest, RemovingAPathCancelsItsWaitingRenders)
{
    QuickLookQueue::shared().setWidth(1);
    RenderGate gate;
    installGatedBackend(gate);
    Callbacks callbacks;
    submit(QStringLiteral("/first.dat"), QSizeF(50, 50), requester, callbacks);
    ASSERT_TRUE(gate.waitForInside(1));
    submit(QStringLiteral("/drop.dat"), QSizeF(50, 50), requester, callbacks);
    submit(QStringLiteral("/drop.dat"), QSizeF(60, 60), requester, callbacks);
    submit(QStringLiteral("/keep.dat"), QSizeF(50, 50), requester, callbacks);
    EXPECT_EQ(ZBQuickLook::totalRequests(), 4);
    ZBQuickLook::removeItemWithPath(QStringLiteral("/drop.dat"));
    EXPECT_EQ(ZBQuickLook::totalRequests(), 2);
    gate.open();
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    QStringList called;
    for (const QVariantMap& request : callbacks.requests())
        called.append(request.value(kZBThumbnailRequestFileKey).toString());
    EXPECT_EQ(called, (QStringList{QStringLiteral("/first.dat"), QStringLiteral("/keep.dat")}));
}

TEST_F(QuickLookQueueTest, BusyAboveTwelveRequests)
{
    QuickLookQueue::shared().setWidth(1);
    RenderGate gate;
    installGatedBackend(gate);
    Callbacks callbacks;
    for (int i = 0; i < 12; ++i)
        submit(QStringLiteral("/busy%1.dat").arg(i), QSizeF(50, 50), requester, callbacks);
    EXPECT_FALSE(ZBQuickLook::busy());
    submit(QStringLiteral("/busy12.dat"), QSizeF(50, 50), requester, callbacks);
    EXPECT_TRUE(ZBQuickLook::busy());
    ZBQuickLook::removeAllRequests();
    gate.open();
    ZBQuickLook::waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ZBQuickLook::busy());
}

} // namespace
