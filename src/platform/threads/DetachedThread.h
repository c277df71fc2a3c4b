#pragma once

// Detached worker threads: started, never joined by their starter, ending with their body.
//
// When the application object goes, gIsTerminating is set and the process waits (at most 20 s)
// until every detached thread's body has returned; none is started after that. Bodies that run
// long must therefore look at gIsTerminating.
//
// A counted thread is in gThreadCount from before it starts until its body has returned, so the
// shut-down that waits for the count cannot miss one that is just starting; once gIsTerminating
// is set, no counted thread is started any more. A body's exception is logged and stops there.

#include "platform/threads/ThreadCounting.h"

#include <QString>

#include <functional>

// Starts body on a new detached thread named name. Returns false when the thread was not started
// (terminating, for a counted thread, or the system refused a thread).
bool startDetachedThread(const QString& name, std::function<void()> body, ThreadCounting counting);
