#pragma once

// Running a function on another thread's loop, the stand-in for performing a selector on a thread.
//
// With Wait::UntilDone the caller blocks until fn has run; when the caller already is the target
// thread fn runs at once instead (a blocking queued call to one's own thread would deadlock).
// With Wait::No fn is always queued, even from the target thread itself, and runs on a later turn
// of its loop. Callable from any thread.

#include <functional>

class QObject;
class WorkerThread;

enum class Wait { No, UntilDone };

// Runs fn on the thread that context lives in. Returns false when context is null or its thread no
// longer runs; with Wait::UntilDone also when the context was destroyed before fn could run.
bool performOnThread(QObject* context, std::function<void()> fn, Wait wait);
bool performOnThread(const WorkerThread& worker, std::function<void()> fn, Wait wait);
