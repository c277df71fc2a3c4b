#pragma once

// The tree's link to the file-system event stream. The tree's root receives the default stream's
// folder events. Watching every folder of the machine would cost one inotify watch each, so the
// stream watches the index roots, plus, while they hold documents, the single folders outside
// the roots in which documents were made (a folder listing); a folder's watch is dropped when its
// last document lets go of its node. When the watch limit is reached the stream says so once and
// the folder is reported for rescanning.
//
// Threads: start() on the owner's thread (start-up); documentAttached from any thread.

#include <QStringList>

class FileSystemEventStream;
class ZBPathCache;

namespace ZBPathCacheWatches {

// Makes the tree's root the stream's delegate and starts the stream on roots. Null stream: the
// default stream. Calling it again restarts the stream on the new roots.
bool start(const QStringList& roots, FileSystemEventStream* stream = nullptr);
// Stops watching (the stream keeps running for no one); for tests that start their own.
void stop();
// The stream in use, or null before start().
FileSystemEventStream* stream();

// A document took (attached) or let go of node.
void documentAttached(const ZBPathCache& node, bool attached);

} // namespace ZBPathCacheWatches
