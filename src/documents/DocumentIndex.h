#pragma once

// Start-up of the metadata index the documents stand on: the shared index and its live updater,
// started once, early, before the master query; and the path tree's event stream started on the
// index roots. Main thread. Also what the start-up wiring hands to the libraries below that ask
// the index (the file locator, the rebuild of a volume); those run on any thread.

#include <QString>

namespace DocumentIndex {

// False when the live updater could not watch the roots (the index then runs without live
// changes, said in the log) or the event stream did not start. Later calls do nothing and return
// what the first one did.
bool start();

// Where the index last saw the file of that device and inode; null when it did not.
QString indexedPathForFile(quint64 device, quint64 inode);

// Drops and rebuilds what the index keeps when one of its roots lies on the volume.
void rebuildVolume(const QString& volumePath);

} // namespace DocumentIndex
