#pragma once

// Shared pieces of the rendering-queue tests: a fixture that puts a fake backend in and takes it
// out again once every render is done, a recorder of callbacks, and a gate that holds fake
// renders until the test opens it. Waits are on conditions, bounded only against a hang.

#include "images/ZBCGImage.h"
#include "platform/defaults/UserDefaults.h"
#include "thumbnailqueue/ZBQuickLook.h"

#include <QCoreApplication>
#include <QThread>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QueueTest {

constexpr auto kHang = std::chrono::seconds(20);

// Blocks fake renders until opened; counts those inside.
class RenderGate {
public:
    void enter()
    {
        std::unique_lock lock(fLock);
        ++fInside;
        fMaxInside = std::max(fMaxInside, fInside);
        fChanged.notify_all();
        fChanged.wait_for(lock, kHang, [this] { return fOpen || fPasses > 0; });
        if (fPasses > 0)
            --fPasses;
        --fInside;
        fChanged.notify_all();
    }
    void open()
    {
        std::lock_guard lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    // Lets one waiting render through.
    void passOne()
    {
        std::lock_guard lock(fLock);
        ++fPasses;
        fChanged.notify_all();
    }
    bool waitForInside(int count)
    {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, kHang, [&] { return fInside == count; });
    }
    int maxInside() const
    {
        std::lock_guard lock(fLock);
        return fMaxInside;
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    int fInside = 0;
    int fMaxInside = 0;
    int fPasses = 0;
    bool fOpen = false;
};

// The requests callbacks received, with the thread each ran on.
class Callbacks {
public:
    ZBQuickLook::Callback callback()
    {
        return [this](const QVariantMap& request) {
            std::lock_guard lock(fLock);
            fRequests.append(request);
            fThreads.append(QThread::currentThread());
            fChanged.notify_all();
        };
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, kHang, [&] { return fRequests.size() >= count; });
    }
    QList<QVariantMap> requests() const
    {
        std::lock_guard lock(fLock);
        return fRequests;
    }
    QList<QThread*> threads() const
    {
        std::lock_guard lock(fLock);
        return fThreads;
    }
    QImage image(int i) const
    {
        const auto image = thumbnailRequestImage(requests().value(i));
        return image ? image->imageRef() : QImage();
    }

private:
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    QList<QVariantMap> fRequests;
    QList<QThread*> fThreads;
};

// A backend that renders nothing, has no icons and no slow volumes; tests fill in what they need.
inline QuickLookBackend emptyBackend()
{
    QuickLookBackend backend;
    backend.thumbnail = [](const QString&, QSizeF, bool) { return QImage(); };
    backend.imageThumbnail = [](const QString&, QSizeF) { return QImage(); };
    backend.fileIcon = [](const QString&, QSizeF) { return QImage(); };
    backend.typeIcon = [](const QString&, QSizeF) { return QImage(); };
    backend.isOnSlowVolume = [](const QString&) { return false; };
    return backend;
}

// Polls pred until it holds; false after kHang.
template <typename Pred>
bool waitUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QThread::msleep(1);
    }
    return true;
}

inline QImage filled(QSizeF size)
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    return image;
}

// A backend whose every render waits at the gate, then fills the box.
inline void installGatedBackend(RenderGate& gate)
{
    QuickLookBackend backend = emptyBackend();
    backend.thumbnail = [&gate](const QString&, QSizeF box, bool) {
        gate.enter();
        return filled(box);
    };
    ZBQuickLook::setBackend(backend);
}

inline void setPreference(const char* key, bool on)
{
    UserDefaults::standardUserDefaults().setBool(on, QString::fromLatin1(key));
}

class QueueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QuickLookQueue::shared().setWidth(12);
        for (const char* key : {"ZBQuicklookBordersImages", "ZBQuicklookBordersMovies", "ZBQuicklookBordersOther",
                                "ZBQuicklookBordersOnLargeThumbs", "ZBQuicklookCacheSlowImages"})
            setPreference(key, false);
        ZBQuickLook::updateCachedPrefs();
        ZBQuickLook::setBackend(emptyBackend());
    }
    void TearDown() override
    {
        ZBQuickLook::waitUntilAllOperationsAreFinished();
        ZBQuickLook::setBackend(QuickLookBackend::standard());
    }

    // Submits path at size for the requester owner, the options making it distinct when asked.
    void submit(const QString& path, QSizeF size, const std::shared_ptr<void>& owner, Callbacks& callbacks,
                const QVariantMap& options = {}, bool callMainThread = false)
    {
        QVariantMap request = options;
        request.insert(kZBThumbnailRequestFileKey, path);
        ZBQuickLook::thumbnailImageCreate(path, size, request, owner, callbacks.callback(), callMainThread);
    }

    std::shared_ptr<int> requester = std::make_shared<int>(0);
};

} // namespace QueueTest
