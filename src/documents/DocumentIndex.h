#pragma once

// Start-up of the metadata index the documents stand on: the shared index and its live updater,
// started once, early, before the master query; and the path tree's event stream started on the
// index roots. The start runs on a thread of its own, so the first window comes up while the index
// loads its store; what needs the loaded index waits for it (waitUntilLoaded), and the shut-down
// waits for the step under way (finishStart). Also what the start-up wiring hands to the libraries
// below that ask the index (the file locator, the rebuild of a volume); those run on any thread.
//
// Threads: holdStore, loadInBackground, startInBackground, start and finishStart on the main
// thread; the rest on any thread.

#include <QString>

namespace DocumentIndex {

// Whether this process holds the index's store: true for the first process of the user that asks
// (it holds it until it ends), false while another holds it: a running instance, to which this
// start will most likely hand its files, so that loading the store here would be wasted.
bool holdStore();
// Begins loading the index's store on a thread of its own and returns at once. The load is the
// longest step before the first results: main() begins it as soon as the application object is
// made, with the user's exclusions told to the index before. Later calls do nothing. A process
// that ends without starting the index waits for the load to end first.
void loadInBackground();
// Begins the start and returns at once: the load of the index's store (unless loadInBackground
// began it) and, meanwhile, the live updater's watches; once both are done its background
// reconcile; then the path tree's event stream. Later calls do nothing.
void startInBackground();
// Begins the start when it has not begun, and waits until it has ended. False when the live
// updater could not watch the roots (the index then runs without live changes, said in the log)
// or the event stream did not start. Later calls return what the first one did.
bool start();
// Waits until the index has loaded its store: true once it has (at once after that, and when no
// start was begun), false as soon as the program terminates first.
bool waitUntilLoaded();
// The shut-down's wait for the start: the step under way ends, and no further one begins once the
// program is terminating. What runs on the index is stopped only after this.
void finishStart();

// Where the index last saw the file of that device and inode; null when it did not. Waits for the
// store's load: a file asked for before it would not be found.
QString indexedPathForFile(quint64 device, quint64 inode);

// Drops and rebuilds what the index keeps when one of its roots lies on the volume. Waits until
// the index has started, before which a rebuild would be lost.
void rebuildVolume(const QString& volumePath);

} // namespace DocumentIndex
