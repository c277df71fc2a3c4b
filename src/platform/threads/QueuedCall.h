#pragma once

// A call queued on the event loop of the thread an object lives in, with the hand-over marked for
// ThreadSanitizer. Qt guards its event queue with its own futex-based mutex, which the sanitizer
// cannot see in a Qt not built for it, so what the posting thread wrote before the call (the
// call's own captures first of all) would read as racing the call. Every queued call of ours goes
// through here (performOnThread and ThreadContext do), so no report about Qt needs silencing for
// them. The marks are nothing in other builds.

#include <functional>

class QObject;

// Queues fn on context's thread and returns at once; false when Qt refuses (no context). fn is
// destroyed on that thread after it ran, or with the call when the context goes first.
bool queueCall(QObject* context, std::function<void()> fn);

// The same marks for another hand-over the sanitizer cannot see (a Qt thread ending): everything
// the thread calling handOverRelease(key) did before it happens before what the thread calling
// handOverAcquire(key) does after it.
void handOverRelease(const void* key);
void handOverAcquire(const void* key);
