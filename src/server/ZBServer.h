#pragma once

#include <QVariantMap>

// The in-process query server. For now only the parts the rest of the program needs at start-up
// and shut-down.
class ZBServer {
public:
    // The shared library's registered defaults (keys beginning "ZB"), which the application lays its
    // own beneath. A new map each call; no side effects; any thread.
    static QVariantMap defaultServerPrefs();

    // Sets gIsTerminating, then waits in 0.1 s steps until gThreadCount reaches 0, for at most
    // 20 s, and goes on either way. Main thread.
    static void shutDownServer();
};
