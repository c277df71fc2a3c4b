#pragma once

// Word from a query server that something its clients asked about has moved on (a search it
// answered has new results, or has finished), so that a client waiting for its next poll may ask
// again at once. Only a server in this process can give such word; the clients of any other
// server hear none and learn of changes by their poll alone, which stays their fallback in any case.
//
// Threads: listeners join and leave on any thread; announce() may come from any thread and queues
// each listener's call to the thread its context object lives in, never waiting for it. A listener
// leaves (removeListener) before its context is destroyed; a call queued before is then dropped
// with the context's other posted events.

#include <QObject>

#include <functional>
#include <mutex>
#include <vector>

class ZBServerNews {
public:
    using Listener = std::function<void()>;

    // Calls listener on context's thread after every later announce(); answers the listener's token.
    int addListener(QObject* context, Listener listener);
    void removeListener(int token);
    // Queues a call of every listener on its context's thread.
    void announce() const;

private:
    struct Entry {
        int token;
        QObject* context;
        Listener listener;
    };

    mutable std::mutex _lock;   // guards _listeners and _nextToken; held while calls are queued
    std::vector<Entry> _listeners;
    int _nextToken = 1;
};
