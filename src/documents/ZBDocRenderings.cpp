// What a document shows of itself on the server's document page: its text and HTML.

#include "documents/ZBDoc.h"

#include "foundation/TextFiles.h"
#include "platform/mdindex/index/MDTextContent.h"
#include "platform/pdf/PdfFile.h"
#include "platform/strings/TextFromBytes.h"

#include <QDebug>
#include <QFile>
#include <QMimeDatabase>


namespace {

// Shorter texts are not worth a page of their own.
constexpr qsizetype kMinimumTextForHTML = 500;
// Counted before escaping, so the finished page can be longer.
constexpr qsizetype kMaximumTextForHTML = 20000;
// Texts are read whole; a file beyond this is no document anyone reads on a page, and reading it
// would only tie up the server's memory.
constexpr qint64 kMaximumFileBytes = 64 * 1024 * 1024;
// Handed to the PDF reader only; plain and HTML files are bounded by the byte limit above.
constexpr qsizetype kMaximumTextCharacters = 4 * 1024 * 1024;

// A missing file reports size 0 and passes, so callers still have to handle a failed open or read.
bool fitsInMemory(const QString& path)
{
    QFile file(path);
    if (file.size() <= kMaximumFileBytes)
        return true;
    qWarning() << "not rendering" << path << "of" << file.size() << "bytes";
    return false;
}

// Takes the entity without its ampersand and semicolon. Names are matched with case, and whatever
// cannot be decoded is put back as it was written, so no text is lost.
void appendEntity(QString& text, QStringView entity)
{
    static const struct {
        QStringView name;
        QChar character;
    } kNamed[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", QChar(0xA0)}};
    for (const auto& named : kNamed) {
        if (entity == named.name) {
            text += named.character;
            return;
        }
    }
    bool ok = false;
    uint code = 0;
    // For #x41 the digits after the prefix are read as hexadecimal 41, which is 65, the letter A;
    // #65 gives the same through the decimal branch.
    if (entity.startsWith(u"#x") || entity.startsWith(u"#X"))
        code = entity.mid(2).toUInt(&ok, 16);
    else if (entity.startsWith(u'#'))
        code = entity.mid(1).toUInt(&ok, 10);
    // Zero, values past the end of Unicode and lone surrogates are not characters. They fall
    // through and stay in the text as written.
    if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        text += TextFromBytes::fromUcs4(char32_t(code));
        return;
    }
    text += u'&' + entity.toString() + u';';
}

// The text of an HTML page as a reader sees it: tags, scripts and styles gone, entities
// decoded, block elements as line breaks.
QString textOfHTML(const QString& html)
{
    static const QStringList kBlocks{"p", "br", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "table", "ul", "ol", "pre", "blockquote"};
    QString text;
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html.at(i);
        if (c == u'<') {
            // A tag that is never closed ends the text here; what was gathered before it is still
            // returned.
            const qsizetype close = html.indexOf(u'>', i);
            if (close < 0)
                break;
            const QStringView tag = QStringView(html).mid(i + 1, close - i - 1).trimmed();
            const bool closing = tag.startsWith(u'/');
            // The name starts after the slash of a closing tag and runs to the first character
            // that is no letter or digit, so "br/" gives br and "/P" gives p.
            qsizetype nameEnd = closing ? 1 : 0;
            while (nameEnd < tag.size() && tag.at(nameEnd).isLetterOrNumber())
                ++nameEnd;
            const QString name = tag.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toString().toLower();
            i = close + 1;
            if (!closing && (name == u"script" || name == u"style")) {
                // Script and style bodies are skipped whole, since a less-than sign inside them
                // would otherwise be taken for a tag.
                const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                // When no closing bracket follows, indexOf() gives -1 and i becomes 0. The check
                // below then moves i to the end; without it the loop would start over from the top
                // of the page.
                i = end < 0 ? html.size() : html.indexOf(u'>', end) + 1;
                if (i == 0)
                    i = html.size();
            } else if (kBlocks.contains(name) && !text.endsWith(u'\n') && !text.isEmpty()) {
                // Adjacent block tags share one line break, and none is put at the very start: two
                // paragraphs a and b give a, break, b, break.
                text += u'\n';
            }
            continue;
        }
        if (c == u'&') {
            const qsizetype semicolon = html.indexOf(u';', i);
            // Allows at most nine characters between ampersand and semicolon. A bare ampersand in
            // running text, with no semicolon that near, is kept as an ordinary character.
            if (semicolon > i && semicolon - i <= 10) {
                appendEntity(text, QStringView(html).mid(i + 1, semicolon - i - 1));
                i = semicolon + 1;
                continue;
            }
        }
        text += c;
        ++i;
    }
    return text;
}

// Escaping these three characters is enough because the text lands in the body and never inside an
// attribute value. Line breaks need no markup, as the pre-wrap style keeps them.
QByteArray htmlOfText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QStringLiteral("&amp;"); break;
        case '<': escaped += QStringLiteral("&lt;"); break;
        case '>': escaped += QStringLiteral("&gt;"); break;
        default: escaped += c; break;
        }
    }
    // The text is shown at twice its normal size, as on the browser's own document pages.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n"
                          "<body style=\"font-size: 200%; white-space: pre-wrap\">")
               .append(escaped)
               .append(QStringLiteral("</body>\n</html>\n"))
               .toUtf8();
}

} // namespace

// An HTML file is returned as its raw bytes, neither decoded nor escaped. Other text-based
// documents go through getAttributedString() and are wrapped in a page, unless the text is under
// the minimum length.
std::optional<QByteArray> ZBDoc::getHTML()
{
    const QString path = filePath();
    if (path.isEmpty())
        return std::nullopt;
    if (isHTML()) {
        QFile file(path);
        if (!fitsInMemory(path) || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    if (!isTextBased())
        return std::nullopt;
    const std::optional<QString> text = getAttributedString();
    if (!text || text->size() < kMinimumTextForHTML)
        return std::nullopt;
    // The cut is made before escaping, so it cannot split an entity in two.
    return htmlOfText(text->left(kMaximumTextForHTML));
}

// Emails branch off first, by extension. For the rest the MIME type decides, not fileType(), so a
// document that passes isTextBased() can still have no text here.
std::optional<QString> ZBDoc::getAttributedString()
{
    if (isEmailMessage())
        return getAttributedStringEmail();
    const QString path = filePath();
    if (path.isEmpty() || !fitsInMemory(path))
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("application/pdf"))) {
        const QString text = MDTextContent::ofPdf(path, kMaximumTextCharacters);
        // Only a null string counts as no text; an empty one that is not null is passed on as a
        // value.
        return text.isNull() ? std::nullopt : std::optional<QString>(text);
    }
    if (!type.inherits(QStringLiteral("text/plain")) && !type.inherits(QStringLiteral("text/html")))
        return std::nullopt;
    const QString text = ReadFileIntoString(path, 0);
    if (text.isNull())
        return std::nullopt;
    return type.inherits(QStringLiteral("text/html")) ? textOfHTML(text) : text;
}

// Null when the document has no path or its type does not conform to PDF. The caller owns the
// returned file.
std::unique_ptr<PdfFile> ZBDoc::pdf()
{
    const QString path = filePath();
    if (path.isEmpty() || !isPDF())
        return nullptr;
    return PdfFile::open(path);
}

std::optional<QString> ZBDoc::emailText()
{
    if (!isEmailMessage())
        return std::nullopt;
    const QString path = filePath();
    // Mail under a folder whose name starts with Junk and a dot or space, such as
    // /Mail/Junk.mbox/1.emlx, gets a fixed line and its file is not read.
    if (path.contains(u"/Junk.") || path.contains(u"/Junk "))
        return QStringLiteral("\t\tJunk Mail\n");
    const QStringList lines = ReadFileIntoLines(path, 16000);
    if (lines.isEmpty())
        return std::nullopt;
    return getPlainText(lines);
}
