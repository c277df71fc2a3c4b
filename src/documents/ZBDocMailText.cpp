// The readable text of a Mail message, and the message a Mail attachment belongs to.

#include "documents/ZBDoc.h"

#include "platform/paths/StandardFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMaximumBodyLines = 150;

// Matches the start of the line, case-sensitively. The last marker also catches any line that
// opens with five dashes.
bool startsPartHeader(const QString& line)
{
    static const QStringList kMarkers{"Content-Type:", "Content-Transfer-Encoding:", "--Apple-Mail", "--mimepart",
                                      "--====", "-----"};
    for (const QString& marker : kMarkers) {
        if (line.startsWith(marker))
            return true;
    }
    return false;
}

} // namespace

// Works in two passes over one index: headers up to the first empty line, then the body. Lines
// come without their line ends, which are added back here. The kept headers are written as From,
// Subject, Date, To, whatever their order in the message; if one is repeated, the last wins.
QString ZBDoc::getPlainText(const QStringList& lines)
{
    QString subject;
    QString to;
    QString from;
    QString date;
    qsizetype i = 0;
    for (; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u"Subject:"))
            subject = line;
        else if (line.startsWith(u"To:"))
            to = line;
        else if (line.startsWith(u"From:"))
            from = line;
        else if (line.startsWith(u"Date:"))
            date = line;
    }
    QString text;
    if (!from.isEmpty())
        text += cleanUpEmailAddressString(from) + u'\n';
    if (!subject.isEmpty())
        text += subject + u'\n';
    if (!date.isEmpty())
        text += cleanUpDateString(date) + u'\n';
    if (!to.isEmpty())
        text += cleanUpEmailAddressString(to) + QStringLiteral("\n\n");

    int appended = 0;
    bool someLineHasText = false;
    // The first step passes the empty line after the headers. Without such a line the index is
    // already at the end and the body stays empty. The count is tested before each line is added,
    // so up to 151 lines can go in.
    for (++i; i < lines.size() && appended <= kMaximumBodyLines;) {
        const QString& line = lines.at(i);
        if (startsPartHeader(line)) {
            // A part header ends the text only once five lines are in and one of them has four or
            // more characters. Before that, it is taken as the opening of the first readable part
            // and skipped.
            if (someLineHasText && appended > 4)
                break;
            // Skip the part's header block; the line after it is looked at afresh.
            while (i < lines.size() && !lines.at(i).isEmpty())
                ++i;
            ++i;
            continue;
        }
        if (line.startsWith(u"<?xml version"))
            break;
        if (line.startsWith(u"This is a multi-part message in MIME format")) {
            // Passes the notice and the two lines after it; the loop condition catches an index
            // beyond the end.
            i += 3;
            continue;
        }
        text += line + u'\n';
        ++appended;
        someLineHasText = someLineHasText || line.size() >= 4;
        ++i;
    }
    // What is left of quoted-printable encoding.
    text.remove(QStringLiteral("=3D")).remove(QStringLiteral("=20")).remove(QStringLiteral("=\n"));
    // Byte 0x92 is the right single quote in Windows-1252.
    text.replace(QStringLiteral("=92"), QStringLiteral("'"));
    return text;
}

// Keeps the first two comma-separated entries and cuts each at its "<": "To: A <a>, B <b>, C <c>"
// becomes "To: A , B ...". An entry without angle brackets stays whole.
QString ZBDoc::cleanUpEmailAddressString(const QString& line)
{
    const QStringList pieces = line.split(u',');
    QStringList kept;
    for (const QString& piece : pieces) {
        if (kept.size() == 2)
            break;
        const qsizetype open = piece.indexOf(u'<');
        kept.append(open >= 0 && piece.contains(u'>') ? piece.left(open) : piece);
    }
    QString result = kept.join(u',');
    if (pieces.size() > 2)
        result += QStringLiteral("...");
    return result;
}

QString ZBDoc::cleanUpDateString(const QString& line)
{
    QString rest = line;
    rest.remove(QStringLiteral("Date:"));
    const qsizetype colon = rest.indexOf(u':');
    // Cuts the time off: the three characters before the first colon are the space and a two-digit
    // hour, so " 1 Jan 10:22:31" has its colon at 9 and is cut to " 1 Jan". With no colon, or one
    // too near the start, the text stays as it is.
    if (colon >= 5)
        rest.truncate(colon - 3);
    return QStringLiteral("Date:") + rest;
}

// Returns a null string when the file lies outside the mail library or no message file exists.
QString ZBDoc::containingDocPath()
{
    const QString path = filePath();
    // The added slash keeps out a sibling folder whose name merely begins like the library's.
    if (!path.startsWith(StandardFolders::mailLibrary() + u'/'))
        return QString();
    // .../<mailbox>/Attachments/<N>/<part>/<file>: the message is .../<mailbox>/Messages/<N>.emlx.
    const QFileInfo numbered(QFileInfo(QFileInfo(path).absolutePath()).absolutePath());
    const QString mailbox = QFileInfo(numbered.absolutePath()).absolutePath();
    const QString base = mailbox + QStringLiteral("/Messages/") + numbered.fileName();
    // The complete message is preferred; the partial one is tried only when that is absent.
    for (const QString& candidate : {base + QStringLiteral(".emlx"), base + QStringLiteral(".partial.emlx")}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}
