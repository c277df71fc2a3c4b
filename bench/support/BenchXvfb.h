#pragma once

// An X server of a benchmark's own (Xvfb, 1440 x 900, no window manager), for programs measured
// from outside as a desktop runs them, and the question whether a top-level window of a given name
// is mapped on it (asked through xwininfo, as any client would see it).

#include "support/BenchChild.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <csignal>

class BenchXvfb {
public:
    // Starts the server on a display nobody uses; false (said on stdout) when it does not come up.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            std::printf("Xvfb is not installed (make bench installs it)\n");
            return false;
        }
        for (int display = 140; display < 200; ++display) {
            if (displayTaken(display))
                continue;
            _display = QStringLiteral(":%1").arg(display);
            _server.start(xvfb, {_display, "-screen", "0", "1440x900x24", "-nolisten", "tcp"}, {}, false);
            if (_server.waitFor([&] { return QFile::exists(socketOf(display)); }, 20) >= 0)
                return true;
            std::printf("Xvfb did not come up on %s\n", qPrintable(_display));
            return false;
        }
        std::printf("no free X display\n");
        return false;
    }

    // ":N", for DISPLAY.
    QString display() const { return _display; }

    // Whether a mapped top-level window's name holds nameContains.
    bool windowMapped(const QString& nameContains) const
    {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {"-display", _display, "-root", "-children"});
        if (!tree.waitForFinished(5000))
            return false;
        for (const QByteArray& line : tree.readAllStandardOutput().split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.startsWith("0x") || !QString::fromUtf8(trimmed).contains(nameContains, Qt::CaseInsensitive))
                continue;
            QProcess window;
            window.start(QStringLiteral("xwininfo"), {"-display", _display, "-id", QString::fromLatin1(trimmed.split(' ').first())});
            if (window.waitForFinished(5000) && window.readAllStandardOutput().contains("IsViewable"))
                return true;
        }
        return false;
    }

    // Ended with SIGTERM, so the server takes its lock file and socket away: a killed one leaves
    // them, and each run's leftovers would take a display from every later benchmark.
    ~BenchXvfb() { _server.terminate(10); }

private:
    static QString socketOf(int display) { return QStringLiteral("/tmp/.X11-unix/X%1").arg(display); }

    // A display is taken while its lock names a live process. A server that was killed leaves its
    // lock and socket behind; Xvfb itself takes such a display over.
    static bool displayTaken(int display)
    {
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display));
        if (!lock.open(QIODevice::ReadOnly))
            return lock.exists();
        const pid_t owner = pid_t(lock.readAll().trimmed().toLong());
        return owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH;
    }

    BenchChild _server;
    QString _display;
};
