#pragma once

// Reading small text files whose encoding is not known: UTF-8, else Windows code page 1250, else
// ASCII. Any thread.

#include <QString>
#include <QStringList>

// The text of the file at path. With maxBytes below 1 the whole file; else only its first maxBytes
// bytes, ending early at the first zero byte. A character that the limit cuts in two is left out
// rather than turning the whole text into code page 1250. A null string when the file cannot be
// read or no encoding fits; nothing is logged.
QString ReadFileIntoString(const QString& path, qint64 maxBytes);

// ReadFileIntoString split at every "\n" (a text ending in "\n" ends with an empty line). An empty
// list only when the file cannot be read: an empty file gives one empty line.
QStringList ReadFileIntoLines(const QString& path, qint64 maxBytes);
