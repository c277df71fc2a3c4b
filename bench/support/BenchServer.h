#pragma once

// The query server as the program starts it, over a folder of small images a benchmark makes in
// its own home: the lower subsystems, the index's first pass, then the server's thread.

#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/BenchWait.h"
#include "support/WiredLibraries.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

// Makes count 16 x 12 PNGs "image<n>.png" in folder, then starts the server. False (said on
// standard output) when the index does not finish its first pass within two minutes.
inline bool startServerOverImages(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int i = 0; i < count; ++i)
        image.save(QString("%1/image%2.png").arg(folder).arg(i));

    WiredLibraries::wireServer();
    ZBServer::initialzeServerState();
    if (!waitUntil([] { return ZBMasterQuery::instance() && ZBMasterQuery::instance()->ready(); }, 120)) {
        std::printf("the index did not finish its first pass\n");
        return false;
    }
    ZBServer::runServerOnThread();
    return true;
}
