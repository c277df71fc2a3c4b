#pragma once

// Shared helpers of the test executables.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

namespace VoskTest {

// The temporary folder that HOME points at for the whole test run. XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_CONFIG_HOME lie inside it (".local/share", ".cache", ".config").
QString homeFolder();

// Writes bytes to path (a failure to open fails the test).
void writeFile(const QString& path, const QByteArray& bytes = "x");

// Whether this process has a shared library mapped whose file name begins so ("libheif").
bool libraryIsLoaded(const char* fileNamePrefix);

} // namespace VoskTest

// Readable failure messages for Qt strings (GoogleTest finds these by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    *os << ']';
}
