/*
 * Does the text work of the templates: finds and fills inserts, extracts directives, and converts
 * XML entities both ways. handleInserts escapes the values it puts in, and directive() unescapes
 * what it takes out, so a value placed inside a directive's query arrives there unchanged. Each
 * function depends on its arguments and the constant tables alone.
 */
#include "serverhtml/ZBServerHTMLTemplate.h"

namespace {

constexpr QStringView kInsertStart = u"^__";
constexpr QStringView kInsertEnd = u"__|";
constexpr QStringView kDirectiveStart = u"<!--brelod";
constexpr QStringView kDirectiveEnd = u"brelod-->";

struct Entity {
    QChar character;
    QStringView name;
};
// No name begins with another one, so the order of the table does not affect the result.
constexpr Entity kEntities[] = {
    {u'&', u"&amp;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'"', u"&quot;"}, {u'\'', u"&apos;"},
};

// Texts stand in as themselves; numbers and truth values by their usual text. Lists and
// dictionaries have no text of their own and count as missing.
QString textOfValue(const QVariant& value)
{
    // A list is a valid variant with no text: in a line insert it gives an empty line, where a
    // missing key drops the line.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    default:
        return {};
    }
}

QString trimBlanksAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

namespace ZBServerHTMLTemplate {

QString escapeXMLEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        QStringView replacement;
        for (const Entity& entity : kEntities) {
            if (entity.character == c)
                replacement = entity.name;
        }
        // A null view means that no entity matched, and the character goes out as it is.
        // Replacements are not scanned again, so "&" becomes "&amp;" once.
        if (replacement.isNull())
            result += c;
        else
            result += replacement;
    }
    return result;
}

QString unescapeXMLEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // One pass, so "&amp;lt;" gives "&lt;" and is not unescaped twice.
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text.at(i) == u'&') {
            for (const Entity& entity : kEntities) {
                if (QStringView(text).mid(i).startsWith(entity.name)) {
                    result += entity.character;
                    // The loop adds the last step itself: for "&lt;" i moves by 3 here and by 1
                    // there. An unknown entity such as "&nbsp;" is copied unchanged.
                    i += entity.name.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text.at(i);
    }
    return result;
}

QString textBetweenDelimiters(const QString& text, const QString& start, const QString& end)
{
    const qsizetype startAt = text.indexOf(start);
    // Searched from the beginning of the text, not from the start marker. With "[" and "]", "][x]"
    // has its first end at 0, before the content start at 2, and gives an empty text.
    const qsizetype endAt = text.indexOf(end);
    if (startAt < 0 || endAt < 0)
        return {};
    const qsizetype contentStart = startAt + start.size();
    if (endAt < contentStart)
        return {};
    return text.mid(contentStart, endAt - contentStart);
}

QString directive(const QString& line)
{
    const QString between = textBetweenDelimiters(line, kDirectiveStart.toString(), kDirectiveEnd.toString());
    // "message?cmd=lq&amp;a=1" comes out as "message?cmd=lq&a=1", ready to be split into
    // arguments.
    return unescapeXMLEntities(trimBlanksAndTabs(between));
}

std::optional<QString> handleInserts(const QString& line, const QVariantMap& dict)
{
    if (line.isEmpty())
        return line;
    QString result;
    qsizetype from = 0;
    for (;;) {
        // For "a^__n__|b" the start is 1, the key is read from 4, the end is 5 and the scan goes
        // on at 8; with "<" for n the result is "a&lt;b". A start without an end leaves the rest
        // of the line as it is.
        const qsizetype start = line.indexOf(kInsertStart, from);
        const qsizetype end = start < 0 ? -1 : line.indexOf(kInsertEnd, start + kInsertStart.size());
        if (end < 0)
            break;
        const QString key = line.mid(start + kInsertStart.size(), end - start - kInsertStart.size());
        const QVariant value = dict.value(key);
        // The key needs "LINE" somewhere in it, in capitals. What was collected to its left is
        // discarded, and the value goes out unescaped, so it can carry markup.
        if (key.contains(u"LINE")) {
            if (!value.isValid())
                return std::nullopt;
            return textOfValue(value);
        }
        result += QStringView(line).mid(from, start - from);
        result += escapeXMLEntities(textOfValue(value));
        from = end + kInsertEnd.size();
    }
    result += QStringView(line).mid(from);
    return result;
}

} // namespace ZBServerHTMLTemplate
