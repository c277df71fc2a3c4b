#pragma once

// What the window benchmarks that run programs from outside share: the environment that points a
// program at a home of its own on the benchmark's X server, and the thumbnails it has put in that
// home's shared thumbnail cache (~/.cache/thumbnails, every size; failures not counted).

#include <QDirIterator>
#include <QString>
#include <QStringList>

inline QStringList environmentForHome(const QString& home, const QString& display)
{
    return {"HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "DISPLAY=" + display,
            "QT_QPA_PLATFORM=xcb"};
}

inline int cachedThumbnails(const QString& home)
{
    int count = 0;
    QDirIterator files(home + QStringLiteral("/.cache/thumbnails"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (!files.next().contains(QLatin1String("/thumbnails/fail/")))
            ++count;
    }
    return count;
}
