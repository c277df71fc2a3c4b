/*
 * Decodes the bytes once and walks the text with a single cursor, pos_, shared by the reading
 * methods. run() loops over the entries: it skips blanks and comments, then readEntry() takes key,
 * "=", value and ";" in turn. A failed entry leaves its line in badLines and sets the cursor to
 * the line after its start. An open comment, noted in unterminatedCommentAt_, ends the loop.
 */
#include "platform/strings/StringsFile.h"

#include <optional>

namespace StringTables {

namespace {

// The digit's value, or -1 so that the caller can tell a non-digit from 0; 'b' gives 1 + 10 = 11.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A cursor over the decoded text of one file.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text)
    {
        if (!text_.isEmpty() && text_.front() == QChar(0xFEFF))
            pos_ = 1;
    }

    ParsedStrings run()
    {
        ParsedStrings result;
        while (skipBlanksAndComments() && pos_ < text_.size()) {
            const qsizetype entryStart = pos_;
            if (readEntry(result.entries))
                continue;
            result.badLines.append(lineOf(entryStart));
            // A comment left open swallows the rest of the file: nothing after it is an entry.
            if (unterminatedCommentAt_ >= 0)
                break;
            pos_ = startOfLineAfter(entryStart);
        }
        if (unterminatedCommentAt_ >= 0 && !result.badLines.contains(lineOf(unterminatedCommentAt_)))
            result.badLines.append(lineOf(unterminatedCommentAt_));
        return result;
    }

private:
    bool readEntry(QHash<QString, QString>& entries)
    {
        const std::optional<QString> key = readQuoted();
        if (!key || !skipBlanksAndComments() || !take(u'='))
            return false;
        if (!skipBlanksAndComments())
            return false;
        const std::optional<QString> value = readQuoted();
        if (!value || !skipBlanksAndComments() || !take(u';'))
            return false;
        // Reached only after the ";", so a malformed entry leaves nothing behind.
        entries.insert(*key, *value);
        return true;
    }

    // False when a "/*" comment runs to the end of the text.
    bool skipBlanksAndComments()
    {
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            if (c.isSpace()) {
                ++pos_;
            } else if (c == u'/' && peek(1) == u'/') {
                const qsizetype end = text_.indexOf(u'\n', pos_);
                pos_ = end < 0 ? text_.size() : end + 1;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = text_.indexOf(QStringLiteral("*/"), pos_ + 2);
                if (end < 0) {
                    unterminatedCommentAt_ = pos_;
                    pos_ = text_.size();
                    return false;
                }
                pos_ = end + 2;
            } else {
                return true;
            }
        }
        // The end of the text also counts as success, so run() checks pos_ itself and readEntry()
        // fails at its next take().
        return true;
    }

    std::optional<QString> readQuoted()
    {
        if (!take(u'"'))
            return std::nullopt;
        QString out = QStringLiteral("");   // "" is an empty text, never a null one
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_++);
            if (c == u'"')
                return out;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            // unescape() reads a character unconditionally, so a backslash ending the text must
            // stop here.
            if (pos_ >= text_.size())
                break;
            out.append(unescape());
        }
        return std::nullopt;
    }

    // The character after a backslash, with pos_ on it.
    QChar unescape()
    {
        const QChar c = text_.at(pos_++);
        switch (c.unicode()) {
        case u'n':
            return u'\n';
        case u't':
            return u'\t';
        case u'r':
            return u'\r';
        case u'U':
        case u'u': {
            if (pos_ + 4 > text_.size())
                return c;
            char16_t unit = 0;
            for (qsizetype i = pos_; i < pos_ + 4; ++i) {
                const int digit = hexValue(text_.at(i));
                if (digit < 0)
                    return c;
                unit = static_cast<char16_t>(unit * 16 + digit);
            }
            pos_ += 4;
            return QChar(unit);
        }
        default:
            return c;
        }
    }

    bool take(QChar expected)
    {
        if (pos_ >= text_.size() || text_.at(pos_) != expected)
            return false;
        ++pos_;
        return true;
    }

    QChar peek(qsizetype ahead) const
    {
        // Past the end this is a null character, which matches neither "/" nor "*".
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead) : QChar();
    }

    int lineOf(qsizetype at) const
    {
        return static_cast<int>(QStringView(text_).left(at).count(u'\n')) + 1;
    }

    qsizetype startOfLineAfter(qsizetype at) const
    {
        const qsizetype end = text_.indexOf(u'\n', at);
        return end < 0 ? text_.size() : end + 1;
    }

    // Only a reference: the text must outlive the parser, as the local in parseStrings() does.
    const QString& text_;
    qsizetype pos_ = 0;
    qsizetype unterminatedCommentAt_ = -1;
};

} // namespace

ParsedStrings parseStrings(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return Parser(text).run();
}

} // namespace StringTables
