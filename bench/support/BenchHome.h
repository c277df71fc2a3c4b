#pragma once

// Points the home folder and the XDG folders at a benchmark's own temporary home, before anything
// reads them (the index covers the home folder; caches and defaults live below it).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

inline void pointHomeAt(const QString& home)
{
    const auto set = [&](const char* name, const QString& path) {
        ::setenv(name, QFile::encodeName(path).constData(), 1);
    };
    set("HOME", home);
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
}
