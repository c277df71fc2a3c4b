#include "platform/mdindex/index/MDTypeInfo.h"

#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"

#include <QHash>

#include <mutex>
#include <shared_mutex>

namespace {

// The types a tree names beyond the file's own, from the most specific to the most general.
// The type layer answers conformance but does not list ancestors, so the candidates are these.
const QLatin1String kTreeCandidates[] = {
    kUTTypeRawImage, kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF, kUTTypeGIF, kUTTypeImage,
    kUTTypePlainText, kUTTypeSourceCode, kUTTypeHTML, kUTTypeRTF, kUTTypeText, kUTTypePDF,
    kUTTypeMovie, kUTTypeAudio, kUTTypeAudiovisualContent, kUTTypeDiskImage, kUTTypeWebArchive,
    kUTTypeApplicationBundle, kUTTypePackage, kUTTypeFolder, kUTTypeVolume, kUTTypeDirectory,
    kUTTypeSymLink, kUTTypeContent, kUTTypeData, kUTTypeItem,
};

struct Cache {
    std::shared_mutex lock;   // guards both tables
    QHash<QString, std::shared_ptr<const MDTypeInfo>> byType;
    QHash<QString, std::shared_ptr<const MDTypeInfo>> byExtension;   // lower case
};

Cache& cache()
{
    static Cache* shared = new Cache;
    return *shared;
}

std::shared_ptr<const MDTypeInfo> makeInfo(const QString& type)
{
    auto info = std::make_shared<MDTypeInfo>();
    info->type = type;
    info->typeValue = MDTextInterner::text(type);
    info->treeValue = MDTextInterner::textList(MDTypeInfos::typeTree(type));
    const QString description = UniformTypes::description(type);
    if (!description.isEmpty())
        info->kindValue = MDTextInterner::text(description);
    info->isImage = UniformTypes::conformsTo(type, kUTTypeImage);
    if (info->isImage)
        info->readerFormat = UniformTypes::preferredExtension(type).toLatin1().toLower();
    info->isPlainText = UniformTypes::conformsTo(type, kUTTypePlainText) || UniformTypes::conformsTo(type, kUTTypeSourceCode);
    info->isPdf = UniformTypes::conformsTo(type, kUTTypePDF);
    return info;
}

std::shared_ptr<const MDTypeInfo> infoForType(const QString& type)
{
    Cache& c = cache();
    {
        std::shared_lock reading(c.lock);
        if (auto found = c.byType.value(type))
            return found;
    }
    auto made = makeInfo(type);
    std::unique_lock writing(c.lock);
    return *c.byType.insert(type, c.byType.value(type, made));
}

std::shared_ptr<const MDTypeInfo> infoForExtension(const QString& name)
{
    const QString extension = UniformTypes::extensionOfPath(name).toLower();
    if (extension.isEmpty())
        return nullptr;
    Cache& c = cache();
    {
        std::shared_lock reading(c.lock);
        if (auto found = c.byExtension.value(extension))
            return found;
    }
    // An extension nobody declared gets its dynamic type without the file being opened: reading
    // the first bytes of every such file would cost the crawl more than everything else together.
    auto info = infoForType(UniformTypes::preferredTypeForExtension(extension));
    std::unique_lock writing(c.lock);
    c.byExtension.insert(extension, info);
    return info;
}

} // namespace

namespace MDTypeInfos {

QStringList typeTree(const QString& type)
{
    QStringList tree{type};
    for (const QLatin1String candidate : kTreeCandidates) {
        if (candidate != type && UniformTypes::conformsTo(type, candidate))
            tree.append(candidate);
    }
    return tree;
}

std::shared_ptr<const MDTypeInfo> forFile(const QString& path, const QString& name, MDFileKind kind)
{
    if (kind == MDFileKind::Link)
        return infoForType(kUTTypeSymLink);
    if (kind == MDFileKind::File) {
        if (auto info = infoForExtension(name))
            return info;
    }
    QString type = UniformTypes::typeOfFile(path);
    if (type.isEmpty())
        type = kind == MDFileKind::Folder ? QString(kUTTypeFolder) : QString(kUTTypeData);
    return infoForType(type);
}

} // namespace MDTypeInfos
