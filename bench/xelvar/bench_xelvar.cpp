// Writes tags and a rating to 1000 files, with their backups, and prints files per second: once
// for the writes alone (what the tag editor waits for), once until the last backup is on disk.
// Runs in a temporary home; never fails.

#include "xelvar/Xelvar.h"
#include "xelvar/XelvarBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vosk-bench-xelvar-XXXXXX"));
    if (!home.isValid())
        return 0;
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))).constData(), 1);
    QCoreApplication app(argc, argv);

    constexpr int kFiles = 1000;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.append(home.filePath(QStringLiteral("image%1.jpg").arg(i)));
        QFile file(paths.last());
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    // The production pauses (0.2 s, then 0.03 s per file) would measure the pauses, not the work.
    XelvarBackup::setBackupDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));

    QElapsedTimer timer;
    timer.start();
    int failures = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QStringList tags{QStringLiteral("Beach"), QStringLiteral("Sun"), QStringLiteral("holiday %1").arg(i % 20)};
        failures += Xelvar::setUserTags(tags, paths[i]).has_value();
        failures += Xelvar::setRating(1 + i % 5, paths[i]).has_value();
    }
    const double writeSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const bool drained = XelvarBackup::waitForBackups(std::chrono::minutes(5));
    const double totalSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    std::printf("bench_xelvar: %d files, tags and rating\n", kFiles);
    std::printf("  writes:            %8.0f files/s (%.3f s)\n", kFiles / writeSeconds, writeSeconds);
    std::printf("  writes + backups:  %8.0f files/s (%.3f s, %lld backup files%s)\n", kFiles / totalSeconds,
                totalSeconds, static_cast<long long>(XelvarBackup::backupsWritten()), drained ? "" : ", not drained");
    if (failures > 0)
        std::printf("  %d writes failed\n", failures);
    return 0;
}
