/*
 * Finds the file for an icon name and pixel size among a theme, the themes it inherits and loose
 * files, and decodes it to a QImage. loadIcon() tries its names in turn, passing each through
 * lookupIcon() and then renderFile(), until one gives an image. The first lookup not answered from
 * the cache reads the theme chain from disk; later ones work on what was read then. The theme list
 * and the kept answers are guarded by one lock, while decoding runs outside it.
 */
#include "platform/icons/IconTheme.h"

#include "platform/icons/IconThemeIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

namespace {

QString envFolder(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

const char* const kIconExtensions[] = {".png", ".svg", ".xpm"};

struct LookupKey {
    QString name;
    int size = 0;
    bool operator==(const LookupKey&) const = default;
};

size_t qHash(const LookupKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.name, key.size);
}

} // namespace

struct IconTheme::Private {
    QStringList baseFolders;
    QString themeName;

    std::mutex lock;  // guards themes and answers
    QList<IconThemeIndex> themes;  // the search order, read on first lookup
    bool themesRead = false;
    QHash<LookupKey, QString> answers;

    // The caller holds lock. Inheritance is walked depth first, so a parent's own parents come
    // before the next parent: if Adwaita inherited A and B, and A inherited C, the order would be
    // Adwaita, A, C, B and then hicolor.
    void readThemes()
    {
        if (themesRead)
            return;
        themesRead = true;
        QStringList pending{themeName};
        QStringList seen;
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            // A theme reached twice keeps its first place, and themes that inherit each other do
            // not loop for ever.
            if (seen.contains(name))
                continue;
            seen.append(name);
            IconThemeIndex theme = IconThemeIndex::read(name, baseFolders);
            pending = theme.parents + pending;
            themes.append(std::move(theme));
        }
        // hicolor is searched even when no theme names it; when inheritance has already reached
        // it, it stays where it was found.
        if (!seen.contains(QStringLiteral("hicolor")))
            themes.append(IconThemeIndex::read(QStringLiteral("hicolor"), baseFolders));
    }

    // The theme's file for the name nearest the size: an exact size match first, else the least
    // distance, the larger on equal distance (scaling down looks better than scaling up).
    static QString bestFile(const IconThemeIndex& theme, const QString& name, int size)
    {
        const auto found = theme.files.constFind(name);
        if (found == theme.files.constEnd())
            return QString();
        QString best;
        int bestDistance = INT_MAX;
        int bestSize = 0;
        for (const IconThemeFile& file : *found) {
            const IconThemeDirectory& dir = theme.directories[file.directory];
            const int distance = dir.matchesSize(size) ? 0 : dir.sizeDistance(size);
            // With Fixed directories of 32 and 48 and a wanted size of 40 both distances are 8,
            // and 48 wins as the larger. A full tie keeps the earlier file, so within one
            // directory the earlier base folder wins.
            if (distance < bestDistance || (distance == bestDistance && dir.size > bestSize)) {
                best = file.path;
                bestDistance = distance;
                bestSize = dir.size;
            }
        }
        return best;
    }

    QString unthemedFile(const QString& name) const
    {
        // The folder counts before the extension: an .xpm in an earlier base folder beats a .png
        // in a later one.
        for (const QString& base : baseFolders) {
            for (const char* extension : kIconExtensions) {
                const QString path = base + QLatin1Char('/') + name + QLatin1String(extension);
                if (QFileInfo(path).isFile())
                    return path;
            }
        }
        return QString();
    }
};

IconTheme::IconTheme(const QStringList& baseFolders, const QString& themeName)
    : d(std::make_unique<Private>())
{
    d->baseFolders = baseFolders;
    d->themeName = themeName;
}

IconTheme::~IconTheme() = default;

IconTheme& IconTheme::shared()
{
    static IconTheme* theme = new IconTheme(defaultBaseFolders(), QStringLiteral("Adwaita"));
    return *theme;
}

QStringList IconTheme::defaultBaseFolders()
{
    const QString home = QDir::homePath();
    QStringList folders;
    folders.append(envFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) + QStringLiteral("/icons"));
    folders.append(home + QStringLiteral("/.icons"));
    const QString dataDirs = envFolder("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/icons"));
    folders.append(QStringLiteral("/usr/share/pixmaps"));
    return folders;
}

QString IconTheme::lookupIcon(const QString& iconName, int size) const
{
    // The name becomes part of a file path in unthemedFile(), where a slash would lead into
    // another folder.
    if (iconName.isEmpty() || iconName.contains(QLatin1Char('/')))
        return QString();
    // Held over the disk reads too, so concurrent first lookups wait and the themes are read once.
    std::lock_guard lock(d->lock);
    const LookupKey key{iconName, size};
    const auto known = d->answers.constFind(key);
    if (known != d->answers.constEnd())
        return *known;
    d->readThemes();
    QString path;
    // Theme order counts before size: a poor size match in an earlier theme beats an exact one in
    // a later theme.
    for (const IconThemeIndex& theme : d->themes) {
        path = Private::bestFile(theme, iconName, size);
        if (!path.isEmpty())
            break;
    }
    if (path.isEmpty())
        path = d->unthemedFile(iconName);
    // An empty path is kept as well, so a missing icon is searched for once per size; one
    // installed later is not noticed by this object.
    d->answers.insert(key, path);
    return path;
}

QImage IconTheme::loadIcon(const QStringList& iconNames, QSize size) const
{
    const int side = qMax(size.width(), size.height());
    for (const QString& name : iconNames) {
        const QString path = lookupIcon(name, side);
        if (path.isEmpty())
            continue;
        const QImage image = renderFile(path, size);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QStringList IconTheme::iconNamesForMimeType(const QMimeType& type)
{
    QStringList names;
    auto add = [&](const QString& name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    if (type.isValid()) {
        add(type.iconName());
        add(type.genericIconName());
        // Icon names write a MIME type with a dash, so the ancestor text/plain becomes text-plain.
        // The copy is needed because replace() changes the string in place.
        for (const QString& parent : type.allAncestors())
            add(QString(parent).replace(QLatin1Char('/'), QLatin1Char('-')));
    }
    add(QStringLiteral("text-x-generic"));
    add(QStringLiteral("unknown"));
    return names;
}

QStringList IconTheme::iconNamesForFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {QStringLiteral("folder"), QStringLiteral("inode-directory")};
    static QMimeDatabase* database = new QMimeDatabase;
    return iconNamesForMimeType(database->mimeTypeForFile(info));
}

QImage IconTheme::renderFile(const QString& path, QSize size)
{
    if (size.isEmpty())
        return QImage();
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return QImage();
        // A 16 x 16 drawing asked for at 48 x 32 becomes 32 x 32. A 100 x 1 one at 16 x 16 would
        // scale to 16 x 0, which expandedTo() lifts to 16 x 1. A drawing without a default size
        // fills the whole size.
        const QSize drawn = renderer.defaultSize().isEmpty()
            ? size
            : renderer.defaultSize().scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QImage image(drawn, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn)));
        return image;
    }
    QImageReader reader(path);
    const QSize own = reader.size();
    if (own.isValid() && own != size)
        reader.setScaledSize(own.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
