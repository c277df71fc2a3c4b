#include "platform/threads/QueuedCall.h"

#include "platform/threads/Sanitizers.h"

#include <QObject>

#ifdef VOSK_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

void handOverRelease([[maybe_unused]] const void* key)
{
#ifdef VOSK_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#endif
}

void handOverAcquire([[maybe_unused]] const void* key)
{
#ifdef VOSK_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

namespace {

#ifdef VOSK_THREAD_SANITIZER
// Runs on the receiving thread before Qt reads anything of an event sent to receiver, so what
// was handed over to receiver is seen as written before.
bool takeOverEvent(void** data)   // receiver, event, result
{
    handOverAcquire(data[0]);
    return false;   // the event is delivered as usual
}

// Registered while the process is still one thread: Qt keeps its hooks in a list with no lock.
[[maybe_unused]] const bool sEventHookInstalled = QInternal::registerCallback(QInternal::EventNotifyCallback, takeOverEvent);
#endif

// The function as Qt holds it. Qt builds its call object around a move of this one, once its own
// fields are written, so the move marks the hand-over to the context (taken over by the event
// hook, before Qt reads them). Whichever thread destroys the call (the receiver, the poster when
// it still held the call as it ran, or the thread that drops it unrun with its context) takes over
// the call's own mark first.
class MarkedCall {
public:
    MarkedCall(QObject* context, std::function<void()> fn)
        : _context(context)
        , _fn(std::move(fn))
    {
    }
    MarkedCall(MarkedCall&& other) noexcept
        : _context(other._context)
        , _fn(std::move(other._fn))
    {
        handOver();
    }
    MarkedCall(const MarkedCall& other)
        : _context(other._context)
        , _fn(other._fn)
    {
        handOver();
    }
    MarkedCall& operator=(const MarkedCall&) = delete;
    ~MarkedCall() { handOverAcquire(this); }

    void operator()() const
    {
        _fn();
        // Qt may destroy the call on the posting thread, if that one still holds it when it ran.
        handOverRelease(this);
    }

private:
    void handOver()
    {
        handOverRelease(this);
        handOverRelease(_context);
    }

    QObject* _context;
    std::function<void()> _fn;
};

} // namespace

bool queueCall(QObject* context, std::function<void()> fn)
{
    if (!context)
        return false;
    return QMetaObject::invokeMethod(context, MarkedCall(context, std::move(fn)), Qt::QueuedConnection);
}
