#include "platform/paths/StandardFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace StandardFolders {

namespace {

QString withoutTrailingSlash(const QString& folder)
{
    return QDir::cleanPath(folder);
}

// A base directory from an XDG variable; the base-directory rules ignore a value that is not
// an absolute path, so a relative one falls back like an unset one.
QString xdgBase(const char* variable, const QString& defaultUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withoutTrailingSlash(value);
    return home() + u'/' + defaultUnderHome;
}

QString userFolder(QStandardPaths::StandardLocation location, const QString& defaultUnderHome)
{
    const QString found = QStandardPaths::writableLocation(location);
    if (!found.isEmpty() && QDir::isAbsolutePath(found))
        return withoutTrailingSlash(found);
    return home() + u'/' + defaultUnderHome;
}

struct Mapping {
    QString designFolder;   // below the home folder, as the Mac folder is written
    QString (*folder)();
};

const QList<Mapping>& mappings()
{
    // Never freed: worker threads may map paths while the process exits.
    static const auto* table = new QList<Mapping>{
        {QStringLiteral("Library/Application Support"), &applicationSupport},
        {QStringLiteral("Library/Caches"), &caches},
        {QStringLiteral("Library/Preferences"), &preferences},
        {QStringLiteral("Library/Mail"), &mailLibrary},
        {QStringLiteral("Documents"), &documents},
        {QStringLiteral("Desktop"), &desktop},
        {QStringLiteral("Pictures"), &pictures},
        {QStringLiteral("Downloads"), &downloads},
    };
    return *table;
}

// The rest of path after prefix when prefix is a whole leading folder of it ("" or "/..."),
// else a null string.
QString restAfterFolder(const QString& path, const QString& prefix)
{
    if (!path.startsWith(prefix))
        return QString();
    QString rest = path.mid(prefix.size());
    if (rest.isEmpty())
        return QStringLiteral("");
    if (rest.front() != u'/')
        return QString();
    return rest;
}

} // namespace

QString home()
{
    const QString value = qEnvironmentVariable("HOME");
    if (value.isEmpty())
        return QDir::homePath();
    return withoutTrailingSlash(value);
}

QString applicationSupport()
{
    return xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString caches()
{
    return xdgBase("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString preferences()
{
    return xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString mailLibrary()
{
    return home() + QStringLiteral("/Library/Mail");
}

QString documents()
{
    return userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"));
}

QString desktop()
{
    return userFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"));
}

QString pictures()
{
    return userFolder(QStandardPaths::PicturesLocation, QStringLiteral("Pictures"));
}

QString downloads()
{
    return userFolder(QStandardPaths::DownloadLocation, QStringLiteral("Downloads"));
}

QString mapPath(const QString& designPath)
{
    // The part below the home folder, whether the path was written with "~" or with the folder itself.
    QString underHome;
    if (designPath == QStringLiteral("~") || designPath.startsWith(QStringLiteral("~/")))
        underHome = designPath.mid(1);
    else if (home() != QStringLiteral("/"))
        underHome = restAfterFolder(designPath, home());
    if (underHome.isNull())
        return designPath;
    for (const Mapping& mapping : mappings()) {
        const QString rest = restAfterFolder(underHome, u'/' + mapping.designFolder);
        if (!rest.isNull())
            return mapping.folder() + rest;
    }
    return expandTilde(designPath);
}

QString expandTilde(const QString& path)
{
    if (path == QStringLiteral("~"))
        return home();
    if (!path.startsWith(QStringLiteral("~/")))
        return path;
    const QString homeFolder = home();
    if (homeFolder == QStringLiteral("/"))
        return path.mid(1);
    return homeFolder + path.mid(1);
}

QString abbreviateWithTilde(const QString& path)
{
    const QString homeFolder = home();
    // With "/" as home every absolute path would turn into "~...".
    if (homeFolder == QStringLiteral("/"))
        return path;
    const QString rest = restAfterFolder(path, homeFolder);
    if (rest.isNull())
        return path;
    return u'~' + rest;
}

} // namespace StandardFolders
