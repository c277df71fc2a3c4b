#pragma once

// Mount and unmount notices. The kernel marks /proc/self/mountinfo with POLLPRI whenever the mount
// table changes; one notifier on the main thread's event loop watches it and calls every observer
// there. Observers may be added from any thread; they always run on the main thread.

#include <functional>

namespace MountWatcher {

using Observer = std::function<void()>;

// Adds an observer of mount-table changes and starts watching (once) on the main thread. Returns a
// token for removeObserver. Without a Qt application no notice is ever delivered.
int addObserver(Observer observer);
void removeObserver(int token);

// Calls every observer now, on the calling thread (what a change notice does, for tests).
void notifyObservers();

} // namespace MountWatcher
