// The tag editor's writer putting tags and a rating on 1000 files (progress sheet, event pumping
// and all, as the user waits for it), against setfattr writing the same attributes with the same
// values to 1000 other files in one process (--restore). Prints files per second, wall beside CPU
// time, resident memory and the machine's load, for the temporary folder and for /dev/shm where
// it keeps user attributes. Never fails.

#include "support/BenchUsage.h"

#include "tageditor/QWTagEditorController.h"

#include "platform/xattr/ExtendedAttributes.h"
#include "xelvar/XelvarBackup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFiles = 1000;

QStringList makeFiles(const QString& folder, const QString& prefix)
{
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.append(folder + QStringLiteral("/%1%2.jpg").arg(prefix).arg(i));
        QFile file(paths.last());
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    return paths;
}

// A setfattr --restore file giving every path the attributes (and values) that model carries.
QByteArray restoreDump(const QString& model, const QStringList& paths)
{
    QByteArray attributes;
    for (const QString& name : ExtendedAttributes::list(model).names)
        attributes += "user." + name.toUtf8() + "=0x" + ExtendedAttributes::get(model, name).value.toHex() + '\n';
    QByteArray dump;
    for (const QString& path : paths)
        dump += "# file: " + QFile::encodeName(path) + '\n' + attributes + '\n';
    return dump;
}

void runCase(const QString& place, const QString& base)
{
    QTemporaryDir dir(base + QStringLiteral("/vosk-bench-tageditor-XXXXXX"));
    if (!dir.isValid()) {
        std::printf("%s: no temporary folder\n", qPrintable(place));
        return;
    }
    const QString probe = dir.filePath(QStringLiteral("probe"));
    QFile(probe).open(QIODevice::WriteOnly);
    if (ExtendedAttributes::set(probe, QStringLiteral("probe"), "x") != 0) {
        std::printf("%s: keeps no user attributes, skipped\n", qPrintable(place));
        return;
    }
    const QStringList ours = makeFiles(dir.path(), QStringLiteral("ours"));
    const QStringList theirs = makeFiles(dir.path(), QStringLiteral("setfattr"));
    const QStringList tags{QStringLiteral("Beach"), QStringLiteral("Sun"), QStringLiteral("New York")};

    const long rssBefore = residentKb();
    const WallCpu writer = measureWallCpu([&] {
        QWTagEditorController::replaceOriginalTags({}, tags, ours, 4.0, nullptr, nullptr);
    });
    const long rssAfter = residentKb();

    const QString dumpPath = dir.filePath(QStringLiteral("restore.txt"));
    QFile dump(dumpPath);
    if (dump.open(QIODevice::WriteOnly))
        dump.write(restoreDump(ours.first(), theirs));
    dump.close();
    const QString setfattr = QStandardPaths::findExecutable(QStringLiteral("setfattr"));
    ProcessFigures tool;
    if (!setfattr.isEmpty())
        tool = runProcess({setfattr.toStdString(), "--restore=" + dumpPath.toStdString()}, true);

    std::printf("%s, %d files, tags and a rating (load %.2f)\n", qPrintable(place), kFiles, loadAverage());
    std::printf("  tag writer:        %7.0f files/s  wall %.3f s  cpu %.3f s  rss %ld -> %ld KB\n", kFiles / writer.wallS,
                writer.wallS, writer.cpuS, rssBefore, rssAfter);
    if (tool.ok)
        std::printf("  setfattr restore:  %7.0f files/s  wall %.3f s  cpu %.3f s  peak rss %ld KB  (writer/setfattr time %.1fx)\n",
                    kFiles / tool.wall, tool.wall, tool.cpu, tool.peakRssKb, writer.wallS / tool.wall);
    else
        std::printf("  setfattr: not run (install the attr package)\n");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vosk-bench-tageditor-home-XXXXXX"));
    if (!home.isValid())
        return 0;
    ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))).constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Backups are written by their own thread after pauses; the writer does not wait for them.
    XelvarBackup::setBackupDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));

    runCase(QStringLiteral("temporary folder (") + QDir::tempPath() + QLatin1Char(')'), QDir::tempPath());
    runCase(QStringLiteral("/dev/shm"), QStringLiteral("/dev/shm"));
    XelvarBackup::waitForBackups(std::chrono::minutes(5));
    return 0;
}
