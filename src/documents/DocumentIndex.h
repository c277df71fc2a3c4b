#pragma once

// Start-up of the metadata index the documents stand on: the shared index and its live updater,
// started once, early, before the master query; the index registered as the rebuilder of
// zibUtils; and the path tree's event stream started on the index roots. Main thread. Later
// calls do nothing and return what the first one did.

namespace DocumentIndex {

// False when the live updater could not watch the roots (the index then runs without live
// changes, said in the log) or the event stream did not start.
bool start();

} // namespace DocumentIndex
