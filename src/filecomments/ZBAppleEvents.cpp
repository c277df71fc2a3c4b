/*
 * Reads and writes a file's comment as an extended attribute. The path functions turn a path into
 * a file reference and pass it to the reference functions, which do the attribute work. Null and
 * empty strings differ on reading: null means the comment could not be read, empty that there is
 * none.
 */
#include "filecomments/ZBAppleEvents.h"

#include "platform/strings/TextFromBytes.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QFile>

#include <cerrno>

namespace {

// Stored as "user.xdg.comment": the name file managers read and write.
const QString kCommentAttribute = QStringLiteral("xdg.comment");

bool makeRef(const QString& path, FSRef* ref)
{
    return !path.isEmpty() && FSPathMakeRefOurWay(QFile::encodeName(path), ref) == noErr;
}

} // namespace

QString ZBAppleEvents::getFinderCommentAE(const QString& path)
{
    FSRef ref;
    if (!makeRef(path, &ref))
        return {};
    return QWAppleEvents::getCommentCFString(ref);
}

bool ZBAppleEvents::setFinderCommentAE(const QString& comment, const QString& path)
{
    FSRef ref;
    if (!makeRef(path, &ref))
        return false;
    return QWAppleEvents::setCommentCFString(ref, comment.isNull() ? QString(QLatin1String("")) : comment);
}

QString QWAppleEvents::getCommentCFString(const FSRef& ref)
{
    if (!ref.isValid())
        return {};
    const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(ref.path, kCommentAttribute);
    // A missing attribute is an ordinary answer, so it gives an empty but non-null string; other
    // errors give null.
    if (read.error == ENODATA)
        return QString(QLatin1String(""));
    if (!read.ok())
        return {};
    return TextFromBytes::fromUtf8(read.value);
}

bool QWAppleEvents::setCommentCFString(const FSRef& ref, const QString& comment)
{
    if (!ref.isValid())
        return false;
    // An empty comment is no comment: the attribute goes, as file managers do it.
    if (comment.isEmpty()) {
        const int error = ExtendedAttributes::remove(ref.path, kCommentAttribute);
        // ENODATA means there was no comment to remove, which is the state asked for, so clearing
        // twice succeeds both times.
        return error == 0 || error == ENODATA;
    }
    return ExtendedAttributes::set(ref.path, kCommentAttribute, comment.toUtf8()) == 0;
}
