#pragma once

// Text helpers the program calls on strings: word lists, literal search and replacement, the
// escaping of URL arguments that the search-state URL form rests on, small formatting and the
// file-system forms of a path. Pure functions of their arguments, any thread, except
// stringHeightWithFont (needs the GUI application's fonts).

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The blank-and-quote word list of receiver (ReadSpaceAndQuoteDelimitedStringIntoArray).
QStringList componentsSeparatedByBlanksAndQuotes(const QString& receiver);

// receiver with every literal occurrence of find replaced; an empty find replaces nothing.
QString stringByReplacingLITERALOccurrencesOfString(const QString& receiver, const QString& find, const QString& replacement);

// True when s occurs literally (case-sensitive) in receiver.
bool containsLiteralString(const QString& receiver, const QString& s);

// receiver as UTF-8 with every byte written "%XX" (upper-case hex) except letters, digits and
// - _ . ! ~ * ' ( ) ; / ? : @ + $, so that "&", "=" and "," stay free to separate URL arguments.
// A null string when receiver is not valid UTF-16 (a lone surrogate).
QString stringByAddingPercentEscapesURLArgument(const QString& receiver);

// receiver with its "%XX" escapes undone as UTF-8 ("+" stays "+"); empty when a "%" is not followed
// by two hex digits or the bytes are not UTF-8, so a damaged argument is never half read.
std::optional<QString> stringByReplacingPercentEscapesURLArgument(QStringView receiver);

// value as "%d" prints it.
QString stringWithInt(int value);

// A one-character text of the UTF-16 unit; "" for 65,536 and above.
QString stringWithCharacter(unsigned int unit);

// The size text of a byte count: "13 MB", "1.5 MB", "1000 KB", "0.4 KB", "0".
QString stringFromByteCount(double bytes);

// The colon-separated form of an absolute path, starting with the name of the volume that holds
// it ("Data:photos:a.jpg"; a trailing ":" for a path ending in "/"); ":" inside a name becomes
// "/". A null string for an empty or relative path.
QString HFSPathFromPOSIXPath(const QString& receiver);

// The file-system bytes of receiver, zero-terminated (QByteArray keeps the terminator); a null
// array for an empty or null receiver.
QByteArray mallocedFileSystemRepresentation(const QString& receiver);

// The height of receiver laid out in font, wrapped at width, with no inset; 0 for an empty text.
float stringHeightWithFont(const QString& receiver, const QFont& font, float width);
