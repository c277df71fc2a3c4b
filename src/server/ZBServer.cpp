#include "server/ZBServer.h"

#include "documents/palettes/ZBPaletteCache.h"
#include "platform/threads/ProcessState.h"

#include <QThread>

#include <chrono>

void ZBServer::shutDownServer()
{
    gIsTerminating = true;
    ZBPaletteCache::writeOutReadOnlyPalettes();
    // A monotonic clock: a wall-clock step must not stretch or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gThreadCount.load() > 0 && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(100);
}
