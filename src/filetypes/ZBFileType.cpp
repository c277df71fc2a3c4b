#include "filetypes/ZBFileType.h"

#include "foundation/NSStringRusksAdditions.h"
#include "foundation/ZBDictionary.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"
#include "volumes/FileReferences.h"
#include "volumes/PathUtils.h"
#include "volumes/QWFileUtils.h"

namespace {

using TypeCache = ZBDictionary<QString>;

// The caches are made on first use and never emptied (but by tests) or freed.
TypeCache& extensionTranslator()
{
    static auto* sExtensionTranslator = new TypeCache(200);
    return *sExtensionTranslator;
}

TypeCache& pathTranslator()
{
    static auto* sPathTranslator = new TypeCache(2000);
    return *sPathTranslator;
}

TypeCache& extensionToUTICache()
{
    static auto* sExtensionToUTICache = new TypeCache(200);
    return *sExtensionToUTICache;
}

// The extension a thread found in the cache last, with its type: an entry there is never
// changed, and the files of one folder mostly share their extension, so a folder's listing does
// not take the cache's lock for each of them.
thread_local QString tLastExtension;
thread_local QString tLastType;

// Cache folders hold files with long made-up extensions that say nothing about their content.
bool isInCacheFolder(const QString& path)
{
    return containsLiteralString(path, QStringLiteral("Library/Caches/"))
        || containsLiteralString(path, QStringLiteral("/.cache/"));
}

// Whether the extension itself gave the path's type. A folder named "Trip.jpg", or a file with an
// undeclared extension typed by its content, says nothing about other files with that extension,
// so its type must not be cached under the extension.
bool extensionDecides(const QString& extension, const QString& extensionUTI, const QString& pathUTI)
{
    if (pathUTI == extensionUTI)
        return true;
    if (UniformTypes::typesForExtension(extension).contains(pathUTI))
        return true;
    return UniformTypes::isDynamic(pathUTI)
        && UniformTypes::preferredExtension(pathUTI).compare(extension, Qt::CaseInsensitive) == 0;
}

bool hasExactExtension(const QString& path, std::initializer_list<const char*> extensions)
{
    const QString extension = UniformTypes::extensionOfPath(path);
    for (const char* e : extensions) {
        if (extension == QLatin1String(e))
            return true;
    }
    return false;
}

} // namespace

QString ZBFileType::utiForFile(const QString& path)
{
    return utiForPath(path, UniformTypes::extensionOfPath(path));
}

QString ZBFileType::utiForPath(const QString& path, const QString& extension)
{
    if (!extension.isEmpty()) {
        const QString cached = extensionTranslator().objectForKey(extension);
        if (!cached.isNull())
            return cached;
        if (extension.size() > 15 && isInCacheFolder(path))
            return kUTTypeData;
    }
    const QString cachedForPath = pathTranslator().objectForKey(path);
    if (!cachedForPath.isNull())
        return cachedForPath;

    QString extensionUTI;
    const QString pathUTI = utiForPathSlow(path, extension, &extensionUTI);
    const bool storable = !bestUTIForStoringExtension(extension, extensionUTI, pathUTI).isEmpty()
        && extensionDecides(extension, extensionUTI, pathUTI);
    if (storable) {
        if (!pathUTI.isEmpty())
            extensionTranslator().setObject(pathUTI, extension);
    } else if (!pathUTI.isEmpty()) {
        pathTranslator().setObject(pathUTI, path);
    }
    return pathUTI.isEmpty() ? extensionUTI : pathUTI;
}

QString ZBFileType::utiForPathSlow(const QString& path, const QString& extension, QString* utiFromExtension)
{
    QString fromExtension;
    const bool slow = QWFileUtils::pathIsOnSlowVolume(path);
    const QString e = slow && extension.isEmpty() ? QStringLiteral("unknown") : extension;

    const QStringList registered = allUTIsForExtension(e, IsDirectory(path));
    if (registered.size() == 1)
        fromExtension = registered.first();

    auto answer = [&](const QString& type) {
        if (utiFromExtension)
            *utiFromExtension = fromExtension;
        return type;
    };
    // The file on a slow volume is never touched beyond this point: its extension alone decides.
    if (slow) {
        fromExtension = utiForFileExtension(e);
        return answer(QString());
    }
    FSRef ref;
    if (FSPathMakeRefOurWay(path.toUtf8(), &ref) != noErr) {
        fromExtension = utiForFileExtension(e);
        return answer(QString());
    }
    // The type layer answers for an existing file what the system's type services and index
    // would: by extension, then by content. There are no four-character type codes to consult.
    return answer(UniformTypes::typeOfFile(path));
}

QString ZBFileType::bestUTIForStoringExtension(const QString& extension, const QString& extensionUTI,
                                               const QString& pathUTI)
{
    if (extension.isEmpty() || (extensionUTI.isEmpty() && pathUTI.isEmpty()))
        return QString();
    const bool pathDynamic = UniformTypes::isDynamic(pathUTI);
    const bool extensionDynamic = UniformTypes::isDynamic(extensionUTI);
    if (!pathUTI.isEmpty() && !pathDynamic)
        return pathUTI;
    if (pathUTI == extensionUTI)
        return pathUTI;
    if (extension.size() > 14 || extension.contains(QLatin1Char(' ')))
        return QString();
    if (!extensionUTI.isEmpty() && !extensionDynamic)
        return extensionUTI;
    if (!extensionDynamic || !pathDynamic)
        return QString();
    if (fileExtensionForUTI(pathUTI).toLower() == extension.toLower())
        return extensionUTI;
    return QString();
}

QString ZBFileType::utiForMDItem(const ItemContentType& itemContentType, const QString& extension,
                                 bool isDirectory)
{
    bool asked = false;
    QString itemType;
    auto contentType = [&] {
        if (!asked && itemContentType)
            itemType = itemContentType();
        asked = true;
        return itemType;
    };
    if (extension.size() >= 1 && extension.size() <= 7) {
        if (!tLastType.isNull() && extension == tLastExtension)
            return tLastType;
        const QString cached = extensionToUTICache().objectForKey(extension);
        if (!cached.isNull()) {
            tLastExtension = extension;
            tLastType = cached;
            return cached;
        }
        const QStringList registered = UniformTypes::typesForExtension(extension);
        if (registered.size() == 1) {
            const QString& only = registered.first();
            if (contentType().isEmpty())
                return only;
            if (contentType() == only) {
                extensionToUTICache().setObject(only, extension);
                return only;
            }
        }
    }
    if (!contentType().isEmpty())
        return contentType();
    return isDirectory ? QString(kUTTypeFolder) : QString(kUTTypeItem);
}

void ZBFileType::forgetCachedTypesForTesting()
{
    extensionTranslator().removeAllObjects();
    pathTranslator().removeAllObjects();
    extensionToUTICache().removeAllObjects();
    tLastExtension.clear();
    tLastType = QString();
}

bool ZBFileType::isImage(const QString& path)
{
    if (hasExactExtension(path, {"jpg", "gif", "psd", "png", "tif"}))
        return true;
    return UniformTypes::conformsTo(utiForFile(path), kUTTypeImage);
}

bool ZBFileType::isMovie(const QString& path)
{
    if (hasExactExtension(path, {"mov", "avi", "mpg", "mp4"}))
        return true;
    return UniformTypes::conformsTo(utiForFile(path), kUTTypeMovie);
}

QStringList ZBFileType::allUTIsForExtension(const QString& extension, bool isDirectory)
{
    return UniformTypes::typesForExtension(extension, isDirectory ? kUTTypeDirectory : kUTTypeItem);
}

QString ZBFileType::utiForFileExtension(const QString& extension)
{
    return UniformTypes::preferredTypeForExtension(extension);
}

QString ZBFileType::preferredUTIForExtension(const QString& extension)
{
    return UniformTypes::preferredTypeForExtension(extension);
}

QString ZBFileType::fileExtensionForUTI(const QString& uti)
{
    return UniformTypes::preferredExtension(uti);
}

QString ZBFileType::itemKindForFile(const QString& path)
{
    return UniformTypes::kindOfFile(path);
}
