#pragma once

// The language of the web-page templates: inserts "^__key__|" replaced by a page dictionary's
// value (HTML-escaped), line inserts (a key holding "LINE": the whole line becomes the value as
// it is), and directives "<!--brelod ... brelod-->" that the generator acts on. Pure functions;
// any thread.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace ZBServerHTMLTemplate {

// The five XML entities escaped (& < > " '), or unescaped; an empty text stays empty.
QString escapeXMLEntities(const QString& text);
QString unescapeXMLEntities(const QString& text);

// The text between the end of the first start marker and the beginning of the first end marker;
// empty when either is missing or the end marker does not begin after the start marker ends.
QString textBetweenDelimiters(const QString& text, const QString& start, const QString& end);

// The line's directive, trimmed of blanks and tabs and unescaped; empty when it has none.
QString directive(const QString& line);

// The line with its inserts done in one scan from the left. A value is never read again for
// markers, so a value holding "^__" or "__|" is output as it is. A missing value, or one without
// a text, shows as nothing. The first line insert ends the scan: its value is the result, and
// a missing one gives no line at all (nullopt). An empty line comes back unchanged.
std::optional<QString> handleInserts(const QString& line, const QVariantMap& dict);

} // namespace ZBServerHTMLTemplate
