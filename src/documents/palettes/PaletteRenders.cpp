#include "documents/palettes/PaletteRenders.h"

#include "platform/threads/QueuedCall.h"
#include "volumes/QWFileUtils.h"

#include <QHash>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlowVolumeRenders = 2;
// Renders of one volume that may overrun and keep a thread of their own: a share that stops
// answering holds this many threads and no more.
constexpr int kHungRendersPerVolume = 2;

struct Render {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool overran = false;
    bool widened = false;   // its overrun gave the pool a thread, taken back when it ends
    QString text;
    Clock::time_point deadline;
};

struct Renders {
    std::mutex lock;
    QHash<QString, std::shared_ptr<Render>> running;
    std::atomic<qint64> limitMs{5000};
    std::atomic<int> count{0};
    QThreadPool* local = nullptr;
    QThreadPool* slow = nullptr;
    // Overran renders still running, by the slow volume that holds them (null: local files).
    QHash<QString, int> hungByVolume;
};

Renders& renders()
{
    // Never destroyed: a render may still be running when the process ends.
    static Renders* shared = [] {
        auto* made = new Renders;
        made->local = new QThreadPool;
        made->local->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        made->slow = new QThreadPool;
        made->slow->setMaxThreadCount(kSlowVolumeRenders);
        return made;
    }();
    return *shared;
}

// A render that overran keeps its thread; the pool gets one more meanwhile so the renders behind
// it still run as wide as before, up to kHungRendersPerVolume per volume.
void setOverran(QThreadPool* pool, const QString& volume, Render& render)
{
    Renders& all = renders();
    std::lock_guard guard(all.lock);
    std::lock_guard renderGuard(render.lock);
    if (render.done || render.overran)
        return;
    render.overran = true;
    int& hung = all.hungByVolume[volume];
    if (hung >= kHungRendersPerVolume)
        return;
    ++hung;
    render.widened = true;
    pool->setMaxThreadCount(pool->maxThreadCount() + 1);
}

void takeBackThread(QThreadPool* pool, const QString& volume)
{
    Renders& all = renders();
    std::lock_guard guard(all.lock);
    pool->setMaxThreadCount(pool->maxThreadCount() - 1);
    if (--all.hungByVolume[volume] <= 0)
        all.hungByVolume.remove(volume);
}

// A slow volume with its full share of hung renders does not answer: a render there now would
// only hang too, so it is not started (a later pass asks again).
bool volumeIsHung(const Renders& all, const QString& volume)
{
    return !volume.isNull() && all.hungByVolume.value(volume) >= kHungRendersPerVolume;
}

} // namespace

namespace PaletteRenders {

QString runBounded(const QString& path, std::function<QString()> renderFn)
{
    Renders& all = renders();
    const QString volume = QWFileUtils::slowMountHoldingPath(path);
    QThreadPool* pool = volume.isNull() ? all.local : all.slow;
    std::shared_ptr<Render> render;
    {
        std::lock_guard guard(all.lock);
        render = all.running.value(path);
        if (!render && volumeIsHung(all, volume))
            return QString();
        if (!render) {
            render = std::make_shared<Render>();
            render->deadline = Clock::now() + std::chrono::milliseconds(all.limitMs.load());
            all.running.insert(path, render);
            ++all.count;
            std::function<void()> task = [render, path, volume, pool, renderFn = std::move(renderFn)] {
                handOverAcquire(&renders());
                QString text = renderFn();
                Renders& all = renders();
                {
                    std::lock_guard guard(all.lock);
                    if (all.running.value(path) == render)
                        all.running.remove(path);
                }
                bool widened = false;
                {
                    std::lock_guard guard(render->lock);
                    render->text = std::move(text);
                    render->done = true;
                    widened = render->widened;
                }
                render->ended.notify_all();
                if (widened)
                    takeBackThread(pool, volume);
                --all.count;
            };
            // Qt's pool hands the task over unseen by the thread sanitizer; the key is one the task
            // reaches before reading anything it holds.
            handOverRelease(&all);
            pool->start(std::move(task));
        }
    }
    std::unique_lock guard(render->lock);
    if (render->ended.wait_until(guard, render->deadline, [&] { return render->done; }))
        return render->text;
    guard.unlock();
    setOverran(pool, volume, *render);
    return QString();
}

void setTimeLimit(std::chrono::milliseconds limit)
{
    renders().limitMs.store(limit.count());
}

std::chrono::milliseconds timeLimit()
{
    return std::chrono::milliseconds(renders().limitMs.load());
}

int rendersRunning()
{
    return renders().count.load();
}

} // namespace PaletteRenders
