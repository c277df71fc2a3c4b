#pragma once

// A benchmark's "--name value" options.

#include <QByteArray>

// The value given after name on the command line; fallback when name is not given.
inline QByteArray benchOption(int argc, char** argv, const char* name, const QByteArray& fallback = {})
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], name) == 0)
            return QByteArray(argv[i + 1]);
    }
    return fallback;
}
