/*
 * Turns the text of a desktop entry into a struct, and the struct's Exec value into an argument
 * list for one file. Escaping has two layers that must be undone in order: parse removes the
 * entry's own escapes from each value, and splitDesktopExec resolves the quoting once commandLine
 * asks for it. Field codes are expanded last, on arguments already split, so a space or quote in a
 * file name cannot create another argument. What cannot be parsed or expanded gives null, not a
 * partial result.
 */
#include "platform/desktop/DesktopEntry.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The escapes of an entry's string values.
QString unescapeValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        // In a quoted Exec argument, \\$ in the file becomes \$ here and $ in splitDesktopExec. A
        // single \$ passes through the default case unchanged and ends as $ too.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result += u' '; break;
        case 'n': result += u'\n'; break;
        case 't': result += u'\t'; break;
        case 'r': result += u'\r'; break;
        case '\\': result += u'\\'; break;
        case ';': result += QStringLiteral("\\;"); break;   // kept for list splitting
        default: result += u'\\'; result += next; break;     // Exec's own quoting needs these
        }
    }
    return result;
}

QStringList splitList(const QString& value)
{
    // Expects the output of unescapeValue, which leaves "\;" in place. "a;b\;c;" gives "a" and
    // "b;c"; empty items, as from a trailing separator, are dropped.
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size() && value.at(i + 1) == u';') {
            current += u';';
            ++i;
        } else if (value.at(i) == u';') {
            if (!current.isEmpty())
                items.append(current);
            current.clear();
        } else {
            current += value.at(i);
        }
    }
    if (!current.isEmpty())
        items.append(current);
    return items;
}

bool isTrue(const QString& value)
{
    // The match is exact: "True" and "1" count as false.
    return value == u"true";
}

} // namespace

std::optional<QStringList> splitDesktopExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        // Set by quotes as well as by plain characters, so "" yields an empty argument while a run
        // of spaces yields none.
        inArgument = true;
        if (c == u'"') {
            // The loop has no end condition of its own because running out of text means an
            // unclosed quote. Quotes may open in the middle of an argument: a"b c"d is the single
            // argument ab cd.
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                const QChar q = exec.at(i);
                if (q == u'"')
                    break;
                if (q == u'\\' && i + 1 < exec.size()) {
                    const QChar next = exec.at(i + 1);
                    // Before any other character the backslash is kept as text, so "\d" stays two
                    // characters.
                    if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                        current += next;
                        ++i;
                        continue;
                    }
                }
                current += q;
            }
        } else if (c == u'\'') {
            const qsizetype end = exec.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            current += exec.mid(i + 1, end - i - 1);
            // Leaves i on the closing quote, which the outer loop then steps over. Nothing is
            // escaped between single quotes.
            i = end;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            current += exec.at(++i);
        } else {
            current += c;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text, const QString& id, const QString& path)
{
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    QString type;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group may be the main one; later groups (actions) are not ours.
            inMainGroup = !sawMainGroup && line == u"[Desktop Entry]";
            sawMainGroup = true;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        // Keys are compared whole, so a translated "Name[de]" does not replace "Name". When a key
        // is repeated, the last value holds.
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == u"Type")
            type = value;
        else if (key == u"Name")
            entry.name = value;
        else if (key == u"Exec")
            entry.exec = value;
        else if (key == u"TryExec")
            entry.tryExec = value;
        else if (key == u"Icon")
            entry.icon = value;
        else if (key == u"MimeType")
            entry.mimeTypes = splitList(value);
        else if (key == u"NoDisplay")
            entry.noDisplay = isTrue(value);
        else if (key == u"Hidden")
            entry.hidden = isTrue(value);
        else if (key == u"Terminal")
            entry.terminal = isTrue(value);
    }
    // Checked after the loop because the keys may come in any order.
    if (type != u"Application" || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QString& id)
{
    QFile file(path);
    // Entries are small; a huge file is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return std::nullopt;
    return parse(file.readAll(), id, path);
}

bool DesktopEntry::isUsable() const
{
    // noDisplay plays no part: an entry kept out of menus can still open files.
    if (hidden || exec.isEmpty())
        return false;
    // findExecutable searches PATH for a bare name and checks an absolute path directly.
    return tryExec.isEmpty() || !QStandardPaths::findExecutable(tryExec).isEmpty();
}

std::optional<QStringList> DesktopEntry::commandLine(const QString& filePath) const
{
    // Any percent sign in the program makes the result null, even "%%".
    const std::optional<QStringList> split = splitDesktopExec(exec);
    // The program itself never comes from a field code: the file would run as the program.
    if (!split || split->isEmpty() || split->first().isEmpty() || split->first().contains(u'%'))
        return std::nullopt;
    const QString url = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    QStringList arguments;
    bool sawFileCode = false;
    for (const QString& argument : *split) {
        // Codes that stand alone expand to whole arguments (or none).
        if (argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U") {
            // There is one file to open, so the list codes %F and %U expand to the same single
            // argument as %f and %u.
            arguments.append(argument.at(1).toLower() == u'f' ? filePath : url);
            sawFileCode = true;
            continue;
        }
        // Gives two arguments or none, which is why it must stand alone; inside a longer argument
        // %i is an unknown code and the result is null.
        if (argument == u"%i") {
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        // Expanded text is not scanned again, so a file named "100%f" passes through intact.
        // "--file=%f" with "/tmp/a b" gives the one argument "--file=/tmp/a b".
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument.at(i) != u'%') {
                expanded += argument.at(i);
                continue;
            }
            if (i + 1 == argument.size())
                return std::nullopt;
            const QChar code = argument.at(++i);
            switch (code.unicode()) {
            case '%': expanded += u'%'; break;
            case 'f': case 'F': expanded += filePath; sawFileCode = true; break;
            case 'u': case 'U': expanded += url; sawFileCode = true; break;
            case 'c': expanded += name; break;
            case 'k': expanded += path; break;
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
            default: return std::nullopt;
            }
        }
        // An argument made up of nothing but dropped codes vanishes, while an empty one written as
        // "" in Exec is passed on.
        if (!expanded.isEmpty() || argument.isEmpty())
            arguments.append(expanded);
    }
    // A literal "%%f" does not count as a file code, so the path is still added.
    if (!sawFileCode)
        arguments.append(filePath);
    return arguments;
}
