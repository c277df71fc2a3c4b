// How long a tag written on a file takes to show in a "messages" reply of the running server, the
// road a browser window learns of it by: the tag store writes the attribute, the index's live
// updater sees it, the documents log the change, and the server answers the poll. The server is
// started as the program starts it, over a temporary home of 200 images; each of 20 rounds
// writes a new tag on one image and polls "messages" (from the time of the previous reply) every
// 5 ms until the path's change appears, passing each reply's time back as a window does (a decimal
// text with six places). Every round's latency is printed, then the least,
// median and greatest, the process's CPU time over the rounds beside their wall time, and the peak
// resident memory. Goal: under 1 s. (A window polls once a second, which adds up to 1 s more.)

#include "platform/plist/PropertyList.h"
#include "platform/threads/PerformOnThread.h"
#include "search/ZBMasterQuery.h"
#include "server/ZBServer.h"
#include "support/BenchServer.h"
#include "support/BenchUsage.h"
#include "support/BenchWait.h"
#include "xelvar/Xelvar.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kImages = 200;
constexpr int kRounds = 20;

QVariantMap ask(const QString& query)
{
    QByteArray bytes;
    performOnThread(ZBServer::getServer(), [&] { bytes = ZBServer::dataForURI("/vq/q?" + query); }, Wait::UntilDone);
    return PropertyList::decode(bytes).value.toMap();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qunsetenv(name);
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString folder = home.path() + "/Pictures/Bench";
    if (!startServerOverImages(folder, kImages))
        return 1;
    const QString state = "con=" + QString::fromUtf8(QUrl::toPercentEncoding(folder, "/")) + "&fi=1&";
    waitUntil([&] { return ask("cmd=resultsList&" + state).value("searchdone").toBool(); }, 60);
    std::printf("%d images, %d rounds, polling every 5 ms\n", kImages, kRounds);

    double since = ask("cmd=messages&" + state).value("messagesTill").toDouble();
    std::vector<double> latencies;
    const double cpuStart = cpuSeconds();
    const auto wallStart = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        const QString path = QString("%1/image%2.png").arg(folder).arg(round * 7 % kImages);
        const auto written = Clock::now();
        Xelvar::setUserTags(QStringList{QString("round%1").arg(round)}, path);
        bool seen = false;
        waitUntil([&] {
            const QVariantMap reply = ask(QString("cmd=messages&since=%1&").arg(since, 0, 'f', 6) + state);
            since = reply.value("messagesTill").toDouble();
            for (const QVariant& message : reply.value("messages").toList()) {
                // Only the file's own entry: an engine's "tags changed" may still be the last round's.
                seen |= message.toMap().value("docMetaChanged") == path;
            }
            return seen;
        }, 10);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - written).count();
        std::printf("round %2d  %s  %8.1f ms\n", round, seen ? "seen  " : "MISSED", ms);
        latencies.push_back(seen ? ms : 1e9);
    }
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - wallStart).count();
    const double cpuMs = (cpuSeconds() - cpuStart) * 1000.0;
    std::sort(latencies.begin(), latencies.end());
    std::printf("latency least %.1f ms  median %.1f ms  greatest %.1f ms (goal under 1000 ms)\n", latencies.front(),
                latencies[latencies.size() / 2], latencies.back());
    std::printf("all rounds: wall %.1f ms  cpu %.1f ms\n", wallMs, cpuMs);
    std::printf("peak RSS %ld KB\n", peakRssKb());
    ZBServer::shutDownServer();
    return 0;
}
