// How a document describes itself to the user.

#include "documents/ZBDoc.h"

#include "foundation/NSStringRusksAdditions.h"
#include "images/IconProducers.h"
#include "platform/paths/StandardFolders.h"
#include "platform/strings/StringTables.h"

#include <QFileInfo>

namespace {

QString serverString(const char* key)
{
    return StringTables::localizedString(QString::fromLatin1(key), QStringLiteral("ServerStrings"));
}

} // namespace

// The object's address in hex comes first, and the user text follows it directly with no
// separator.
QString ZBDoc::description()
{
    return QStringLiteral("<ZBDoc: 0x%1>").arg(quintptr(this), 0, 16) + descriptionForUser();
}

// Asks rating(), which looks the rating up by file path on each call instead of using the shared
// rating cache. An unrated document gives a null image, so callers must allow for one.
QImage ZBDoc::ratingIcon()
{
    if (rating() == 0)
        return QImage();
    return IconProducers::namedImage(QStringLiteral("ZBTag_rating.tif"), QSizeF(16, 16));
}

// Author and tags are left out when empty. Size, date and path are always given, so the text is
// never empty.
QString ZBDoc::descriptionForUser()
{
    QStringList paragraphs;
    if (!author().isEmpty())
        paragraphs.append(serverString("ZBDescriptionAuthor") + author());
    const QString tags = tagsOfTypeUserEnteredAsString();
    if (!tags.isEmpty())
        paragraphs.append(serverString("ZBDescriptionTags") + tags);
    paragraphs.append(serverString("ZBDescriptionFileSize") + fileSizeString());
    // The date is built in UTC, so the time shown is not the local one.
    paragraphs.append(serverString("ZBDescriptionModifiedDate") + modificationDateOfFile().toString());
    paragraphs.append(serverString("ZBDescriptionPath") + filePath());
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Packages and folders get a fixed text in place of a byte count.
QString ZBDoc::fileSizeString()
{
    if (isPackage())
        return serverString("ZBFileSizePackage");
    if (isDirectory())
        return serverString("ZBFileSizeFolder");
    // unixFileSize() only returns the stored number and never reads the file's status. The kind
    // questions above read it when it is not yet known, so they have to come first.
    return stringFromByteCount(double(unixFileSize()));
}

QString ZBDoc::fileSizeGroup()
{
    if (isPackage())
        return serverString("ZBGroupNamePackage");
    if (isDirectory())
        return serverString("ZBGroupNameFolder");
    const qint64 size = unixFileSize();
    // The bounds are exclusive and must stay in ascending order, because the first match wins:
    // 10239 bytes falls under 10240, while exactly 10240 goes on to the 102400 group.
    static const struct {
        qint64 below;
        const char* key;
    } kGroups[] = {
        {10240, "ZBGroupNameLessThan10k"},        {102400, "ZBGroupNameLessThan100k"},
        {1048576, "ZBGroupNameLessThan1MB"},      {20971520, "ZBGroupNameLessThan20MB"},
        {52428800, "ZBGroupNameLessThan50MB"},    {104857600, "ZBGroupNameLessThan100MB"},
        {1073741824, "ZBGroupNameLessThan1GB"},
    };
    // Tested before the table, whose first row would otherwise take empty files too.
    if (size == 0)
        return serverString("ZBGroupNameZeroLength");
    for (const auto& group : kGroups) {
        if (size < group.below)   // an unknown size (-1) counts as small
            return serverString(group.key);
    }
    return serverString("ZBGroupNameMoreThan1GB");
}

// Turns "~/Documents/Work/a.pdf" into "Documents • Work", and "/Volumes/Disk/Sub/a.pdf" into
// "/Disk • Sub".
QString ZBDoc::parentFolderFoDisplay()
{
    const QString abbreviated = StandardFolders::abbreviateWithTilde(filePath());
    QString folder = QFileInfo(abbreviated).path();
    // Very short folders such as "/" or "~" come back unchanged.
    if (folder.size() < 4)
        return folder;
    const QString bullet = QStringLiteral(" \u2022 ");
    if (folder.startsWith(u'/')) {
        if (folder.startsWith(u"/Volumes"))
            folder.remove(0, 8);
        // The first character is kept out of the replacement, so the leading slash survives and
        // marks a path outside the home folder.
        return folder.left(1) + folder.mid(1).replace(u'/', bullet);
    }
    if (folder.startsWith(u"~/"))
        return folder.mid(2).replace(u'/', bullet);
    return folder;
}

// Decides by the lower-cased extension alone; the file is not opened.
bool ZBDoc::safariCanOpenDirect()
{
    static const QStringList kExtensions{
        "pdf", "jpg", "tiff", "tif", "png", "mov", "m4v", "wmv", "mp4", "mpg", "mpeg", "txt", "m",
        "mm", "h", "cpp", "cc", "cp", "c", "java", "css", "xml", "applescript", "plist", "text",
    };
    return kExtensions.contains(pathExtension().toLower());
}
