// The type of a file on disk: what its own entry says it is (a link not followed), then its extension, then its content.

#include "platform/types/UniformTypes.h"

#include "platform/files/FileStatus.h"
#include "platform/types/DynamicTypes.h"
#include "platform/types/UniformTypeConstants.h"

#include <QFile>
#include <QMimeDatabase>

namespace {

// The MIME type the file's first bytes show, or null when they show nothing particular.
QString sniffedMimeType(const QString& path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (!mime.isValid() || mime.isDefault() || mime.name() == QLatin1String("application/x-zerosize"))
        return QString();
    return mime.name();
}

QString typeOfRegularFile(const QString& path)
{
    const QString extension = UniformTypes::extensionOfPath(path);
    const QStringList declared = UniformTypes::typesForExtension(extension, kUTTypeData);
    if (!declared.isEmpty())
        return declared.first();
    const QString mime = sniffedMimeType(path);
    if (!mime.isEmpty()) {
        const QString byContent = UniformTypes::preferredTypeForMimeType(mime);
        if (!DynamicTypes::isDynamic(byContent) || extension.isEmpty())
            return byContent;
    }
    if (!extension.isEmpty())
        return DynamicTypes::forExtension(extension);
    return kUTTypeData;
}

QString typeOfFolder(const QString& path)
{
    const QStringList packages = UniformTypes::typesForExtension(UniformTypes::extensionOfPath(path), kUTTypePackage);
    return packages.isEmpty() ? QString(kUTTypeFolder) : packages.first();
}

} // namespace

QString UniformTypes::typeOfFile(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const std::optional<FileStatus> status = FileStatus::of(path);
    if (!status)
        return QString();
    if (status->isSymLink())
        return kUTTypeSymLink;
    if (status->isFolder())
        return typeOfFolder(path);
    // Fifos and devices are never opened: reading one could block or have side effects.
    if (!status->isRegular())
        return kUTTypeItem;
    return typeOfRegularFile(path);
}

QString UniformTypes::extensionOfPath(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'), end - 1);
    // A leading dot names a hidden file, not an extension.
    if (dot <= slash + 1)
        return QLatin1String("");
    return path.mid(dot + 1, end - dot - 1);
}

QString UniformTypes::kindOfFile(const QString& path)
{
    const QString type = typeOfFile(path);
    if (type.isEmpty())
        return QString();
    const QString text = description(type);
    if (!text.isEmpty())
        return text;
    const QString mime = sniffedMimeType(path);
    return mime.isEmpty() ? QString() : QMimeDatabase().mimeTypeForName(mime).comment();
}
