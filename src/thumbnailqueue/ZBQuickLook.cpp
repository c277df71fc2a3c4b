/*
 * Runs thumbnail renders on the shared queue and hands each result to its requester. A request
 * becomes an object that joins the queue unless an equal one is listed; a pool thread then enters
 * main, which renders, puts the image into the request and calls back if the requester still
 * exists. Files on slow volumes pass a gate first. What renders share, namely the counters, the
 * backend and the record of bad documents, is atomic or has its own lock, while each render
 * changes only its own request and callback.
 */
#include "thumbnailqueue/ZBQuickLook.h"

#include "images/ZBCGImage.h"
#include "platform/threads/PerformOnThread.h"
#include "thumbnailqueue/ZBQuickLookState.h"

#include <QCoreApplication>
#include <QHash>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

constexpr int kMaxSlowVolumeRenders = 2;
constexpr auto kSlowGatePoll = std::chrono::milliseconds(10);

// The slow-volume gate: entering is one atomic step (compare and swap), so no third render slips
// in between a test and an increment. A leaving render wakes the waiters; the short timed wait
// only covers a wake-up that came between a waiter's test and its sleep.
std::mutex gSlowGateLock;
std::condition_variable gSlowGateFreed;

void enterSlowGate()
{
    for (;;) {
        int32_t running = gCountSlowQuickLookRequests.load();
        // The exchange fails when another render changed the count first, and may fail for no
        // reason. If there is still room then, the wait below finds its test true at once and the
        // loop tries again without sleeping.
        if (running < kMaxSlowVolumeRenders
            && gCountSlowQuickLookRequests.compare_exchange_weak(running, running + 1))
            return;
        std::unique_lock lock(gSlowGateLock);
        gSlowGateFreed.wait_for(lock, kSlowGatePoll,
                                [] { return gCountSlowQuickLookRequests.load() < kMaxSlowVolumeRenders; });
    }
}

void leaveSlowGate()
{
    // The count drops before the lock is taken and released, so a waiter testing under that lock
    // either sees the free place or is already asleep when notify_all comes.
    gCountSlowQuickLookRequests.fetch_sub(1);
    { std::lock_guard lock(gSlowGateLock); }
    gSlowGateFreed.notify_all();
}

// Ties the place to a scope, so a render that throws gives it back too.
struct SlowGate {
    SlowGate() { enterSlowGate(); }
    ~SlowGate() { leaveSlowGate(); }
};

struct RunningRender {
    RunningRender() { gQuickLookThreadsRunning.fetch_add(1); }
    ~RunningRender() { gQuickLookThreadsRunning.fetch_sub(1); }
};

std::mutex gBackendLock;   // guards gBackend
QuickLookBackend& backendStore()
{
    static QuickLookBackend* backend = new QuickLookBackend(QuickLookBackend::standard());
    return *backend;
}

std::mutex gBadDocsLock;   // guards sBadDocs
QHash<QString, QString>& sBadDocs()
{
    static auto* docs = new QHash<QString, QString>;
    return *docs;
}

// Compares owners, not addresses, which still works once the requester has gone and lock() would
// give null for any of them. Two empty pointers count as the same object.
bool sameObject(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// The options are kept twice: _inOptions stays as submitted for isEqual, while _request is the
// working copy that the render fills and clears.
ZBQuickLook::ZBQuickLook(const QString& path, QSizeF size, const QVariantMap& options,
                         std::weak_ptr<void> objectToCall, Callback selector, bool callMainThread)
    : _path(path)
    , _maxSize(size)
    , _inOptions(options)
    , _request(options)
    , _objectToCall(std::move(objectToCall))
    , _selectorToCall(std::move(selector))
    , _callMainThread(callMainThread)
{
}

bool ZBQuickLook::isEqual(const ZBQuickLook& other) const
{
    if (this == &other)
        return true;
    // _request and _selectorToCall must stay out of this test: loadImage changes them on the
    // render thread while other threads compare.
    return _inOptions.size() == other._inOptions.size() && _callMainThread == other._callMainThread
        && sameObject(_objectToCall, other._objectToCall) && _maxSize == other._maxSize && _path == other._path;
}

void ZBQuickLook::main()
{
    loadImage();
}

QImage ZBQuickLook::renderGated()
{
    const QString file = _request.value(kZBThumbnailRequestFileKey).toString();
    // A copy of the function, so setBackend can replace the backend while this one is being
    // called.
    const auto isOnSlowVolume = backend().isOnSlowVolume;
    if (!isOnSlowVolume || !isOnSlowVolume(file))
        return zbThumbnailImageCreateSync(_path, _maxSize, &_request);
    // With two slow renders running, a third blocks its pool thread here until one leaves. The
    // place is held until the image is returned.
    const SlowGate gate;
    return zbThumbnailImageCreateSync(_path, _maxSize, &_request);
}

void ZBQuickLook::loadImage()
{
    // Counted from before the gate, so a render waiting there is included.
    const RunningRender running;
    QImage image;
    // The render already turns a throwing backend into a failed render; this also covers the
    // slow-volume question and the disk cache, so the requester is always called back.
    try {
        image = renderGated();
    } catch (const std::exception& error) {
        qWarning("thumbnail render of %s failed: %s", qPrintable(_path), error.what());
        image = QImage();
    } catch (...) {
        qWarning("thumbnail render of %s failed", qPrintable(_path));
        image = QImage();
    }
    // Stored even when the image is null: the requester then finds an object around a null image,
    // which ZBImageCache records as a failure.
    _request.insert(kZBThumbnailRequestImageKey, QVariant::fromValue(std::make_shared<ZBCGImage>(image)));

    // Holds the requester alive until the callback has returned; a callback that captured a bare
    // pointer to it, as ZBImageCache's does, depends on this.
    const std::shared_ptr<void> owner = _objectToCall.lock();
    if (owner && _selectorToCall) {
        const QVariantMap request = _request;
        const Callback& callback = _selectorToCall;
        // Capturing by reference is enough because the render thread waits for the call to end
        // before these locals go.
        auto call = [&callback, &request] {
            try {
                callback(request);
            } catch (...) {
                qWarning("thumbnail callback threw; the result is dropped");
            }
        };
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object, or when performOnThread answers false, the callback runs
        // on the render thread instead.
        if (!_callMainThread || !app || !performOnThread(app, call, Wait::UntilDone))
            call();
    }
    // releaseAll, of what the requester may hold. Path, options and owner stay until the object
    // goes: the queue still compares them (isEqual) from other threads while this one ends.
    _request.clear();
    // Frees what the callback captured without waiting for the object to go. It has to follow the
    // call, which uses this member by reference.
    _selectorToCall = nullptr;
}

std::shared_ptr<ZBCGImage> thumbnailRequestImage(const ZBThumbnailRequest& request)
{
    return request.value(kZBThumbnailRequestImageKey).value<std::shared_ptr<ZBCGImage>>();
}

// --- The queue ---

void ZBQuickLook::thumbnailImageCreate(const QString& path, QSizeF size, const QVariantMap& options,
                                       std::weak_ptr<void> objectToCall, Callback selector, bool callMainThread)
{
    // One bad side replaces both: 300 by 0 becomes 1024 by 1024. Done before the object is made,
    // so isEqual compares the final box.
    if (size.width() <= 0 || size.height() <= 0)
        size = QSizeF(1024, 1024);
    addItemToList(std::make_shared<ZBQuickLook>(path, size, options, std::move(objectToCall), std::move(selector),
                                                callMainThread));
}

void ZBQuickLook::addItemToList(const std::shared_ptr<ZBQuickLook>& operation)
{
    if (!operation)
        return;
    // A plain pointer will do: add runs the test before it returns, and operation keeps the object
    // alive until then.
    const ZBQuickLook* added = operation.get();
    QuickLookQueue::shared().add(operation, 0, [added](const QuickLookOperation& listed) {
        // The queue also holds disk-cache writes, so isRender must be asked first; only then is
        // the cast valid.
        return listed.isRender() && static_cast<const ZBQuickLook&>(listed).isEqual(*added);
    });
}

bool ZBQuickLook::isAlreadyQueued(const ZBQuickLook& operation)
{
    // The answer may be out of date as soon as it is given. To avoid a double submission rely on
    // addItemToList, which tests and adds in one step.
    return QuickLookQueue::shared().contains([&operation](const QuickLookOperation& listed) {
        return listed.isRender() && static_cast<const ZBQuickLook&>(listed).isEqual(operation);
    });
}

int ZBQuickLook::totalRequests()
{
    return QuickLookQueue::shared().count();
}

void ZBQuickLook::removeAllRequests()
{
    // Takes in disk-cache writes as well, unlike removeItemFromRequestList. Renders already
    // running go on and still call back.
    QuickLookQueue::shared().cancel([](const QuickLookOperation&) { return true; });
}

void ZBQuickLook::removeItemFromRequestList(const QString& path)
{
    QuickLookQueue::shared().cancel([&path](const QuickLookOperation& listed) {
        return listed.isRender() && static_cast<const ZBQuickLook&>(listed).path() == path;
    });
}

void ZBQuickLook::waitUntilAllOperationsAreFinished()
{
    QuickLookQueue::shared().waitForDone();
}

QStringList ZBQuickLook::cleanOutBadDocs(const QStringList& paths)
{
    std::lock_guard lock(gBadDocsLock);
    if (sBadDocs().isEmpty())
        return paths;
    // The paths kept stay in their order, repeats included.
    QStringList good;
    for (const QString& path : paths) {
        if (!sBadDocs().contains(path))
            good.append(path);
    }
    return good;
}

// Called by the render when the backend threw on path.
void recordBadDoc(const QString& path)
{
    std::lock_guard lock(gBadDocsLock);
    // The hash serves as a set, so recording a path twice changes nothing. Nothing takes a path
    // out again, so it stays listed until the process ends.
    sBadDocs().insert(path, path);
}

// --- Backend ---

void ZBQuickLook::setBackend(const QuickLookBackend& backend)
{
    std::lock_guard lock(gBackendLock);
    // Renders that already took a copy finish their current step with the old backend.
    backendStore() = backend;
}

QuickLookBackend ZBQuickLook::backend()
{
    std::lock_guard lock(gBackendLock);
    // The copy is made before the lock is released, so a caller never gets a half-replaced
    // backend.
    return backendStore();
}
