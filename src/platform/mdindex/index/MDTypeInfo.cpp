#include "platform/mdindex/index/MDTypeInfo.h"

#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"

#include <QHash>

#include <memory>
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

// Infos are made once per type and never freed: the tables hand out plain pointers, which walkers
// on several threads copy for every file without a reference count's cache line moving between them.
struct Cache {
    std::shared_mutex lock;   // guards both tables
    QHash<QString, const MDTypeInfo*> byType;
    QHash<QString, const MDTypeInfo*> byExtension;   // lower case
};

Cache& cache()
{
    static Cache* shared = new Cache;
    return *shared;
}

const MDTypeInfo* makeInfo(const QString& type)
{
    auto* info = new MDTypeInfo;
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

const MDTypeInfo& infoForType(const QString& type)
{
    Cache& c = cache();
    {
        std::shared_lock reading(c.lock);
        if (const MDTypeInfo* found = c.byType.value(type))
            return *found;
    }
    std::unique_ptr<const MDTypeInfo> made(makeInfo(type));
    std::unique_lock writing(c.lock);
    const MDTypeInfo*& kept = c.byType[type];
    if (!kept)
        kept = made.release();   // else another thread made it meanwhile: this one goes
    return *kept;
}

const MDTypeInfo* infoForExtension(const QString& name)
{
    const QString extension = UniformTypes::extensionOfPath(name).toLower();
    if (extension.isEmpty())
        return nullptr;
    // Each thread remembers the extensions it met, so most files are typed without the shared lock.
    thread_local QHash<QString, const MDTypeInfo*> seen;
    if (const MDTypeInfo* known = seen.value(extension))
        return known;
    Cache& c = cache();
    const MDTypeInfo* info = nullptr;
    {
        std::shared_lock reading(c.lock);
        info = c.byExtension.value(extension);
    }
    if (!info) {
        // An extension nobody declared gets its dynamic type without the file being opened: reading
        // the first bytes of every such file would cost the crawl more than everything else together.
        info = &infoForType(UniformTypes::preferredTypeForExtension(extension));
        std::unique_lock writing(c.lock);
        c.byExtension.insert(extension, info);
    }
    seen.insert(extension, info);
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

const MDTypeInfo& forFile(const QString& path, const QString& name, MDFileKind kind)
{
    if (kind == MDFileKind::Link)
        return infoForType(kUTTypeSymLink);
    if (kind == MDFileKind::File) {
        if (const MDTypeInfo* info = infoForExtension(name))
            return *info;
    }
    QString type = UniformTypes::typeOfFile(path);
    if (type.isEmpty())
        type = kind == MDFileKind::Folder ? QString(kUTTypeFolder) : QString(kUTTypeData);
    return infoForType(type);
}

} // namespace MDTypeInfos
