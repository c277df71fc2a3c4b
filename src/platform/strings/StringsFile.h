#pragma once

// Reading one string table in the ".strings" text form:
//
//     /* comment */  // comment to the end of the line
//     "key" = "value";
//
// UTF-8 (a byte-order mark is skipped), strings in double quotes with the escapes \" \\ \n \t \r
// and \UXXXX (four hex digits, one UTF-16 unit); any other escaped character stands for itself.
// A string may span lines. A malformed entry (missing "=", quote or ";") is skipped with the rest
// of the line it starts on, and reading goes on with the next line; a later duplicate key wins.
// Pure function, any thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace StringTables {

struct ParsedStrings {
    QHash<QString, QString> entries;
    QList<int> badLines;   // 1-based lines of the entries that were skipped
};

ParsedStrings parseStrings(const QByteArray& utf8);

} // namespace StringTables
