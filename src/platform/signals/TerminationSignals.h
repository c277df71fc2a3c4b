#pragma once

// Ctrl-C (SIGINT) and SIGTERM end the application through its normal quit, so everything that
// runs on the way out (the shut-down of the server and the worker threads) runs for them too.
//
// A signal handler may do almost nothing, so it only writes a byte to a pipe; the main thread's
// loop reads it and quits. The first signal restores the default action, so a second one ends a
// shut-down that hangs. A signal taken before the main loop runs (during start-up) quits it as
// soon as it runs. Main thread, right after the application object exists, before any start-up.

namespace TerminationSignals {

// First thing in main(), before the application object and before any thread: SIGINT and SIGTERM
// wait, blocked, until quitApplicationOnTermination() handles them, so one that comes while Qt
// starts (which may take seconds on a busy machine) quits like any other instead of killing the
// process. Threads started meanwhile keep them blocked; the main thread takes them.
void holdUntilHandled();

// Installs the handlers; the pipe and its reader are made by the first call only. A later call
// arms again the handlers a signal has reset (a process that goes on after a quit, such as a
// test run repeated). A signal held meanwhile is taken now. False when the pipe or a handler
// could not be set up (the signals then keep their default action).
bool quitApplicationOnTermination();

} // namespace TerminationSignals
