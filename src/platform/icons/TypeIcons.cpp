/*
 * Turns a type identifier into a list of icon names, by way of its MIME type where one is known,
 * and has the shared IconTheme draw the first that yields an image.
 */
#include "platform/icons/TypeIcons.h"

#include "platform/icons/IconTheme.h"
#include "platform/types/UniformTypes.h"

#include <QMimeDatabase>

#include <utility>

namespace TypeIcons {

QStringList iconNames(const QString& uti)
{
    if (uti == QLatin1String("public.folder"))
        return {QStringLiteral("folder")};
    static const QMimeDatabase* database = new QMimeDatabase;   // never freed: any thread may ask at exit
    QMimeType mime = database->mimeTypeForName(UniformTypes::preferredMimeType(uti));
    if (!mime.isValid() || mime.isDefault()) {
        const QString extension = UniformTypes::preferredExtension(uti);
        // The file x.ext need not exist: MatchExtension looks at the name alone. The result can
        // again be the default type, hence the second check below.
        if (!extension.isEmpty())
            mime = database->mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    }
    QStringList names;
    if (mime.isValid() && !mime.isDefault())
        names = IconTheme::iconNamesForMimeType(mime);
    const std::pair<const char*, const char*> generic[] = {
        {"public.image", "image-x-generic"}, {"public.movie", "video-x-generic"},
        {"public.audio", "audio-x-generic"}, {"public.text", "text-x-generic"}};
    // Without a usable MIME type, these matches and the two fallbacks after them are the whole
    // list.
    for (const auto& [parent, icon] : generic) {
        if (UniformTypes::conformsTo(uti, QLatin1String(parent)))
            names.append(QLatin1String(icon));
    }
    names.append(QStringLiteral("text-x-generic"));
    names.append(QStringLiteral("unknown"));
    return names;
}

QImage icon(const QString& uti, QSize size)
{
    return IconTheme::shared().loadIcon(iconNames(uti), size);
}

} // namespace TypeIcons
