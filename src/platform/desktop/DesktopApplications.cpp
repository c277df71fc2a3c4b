/*
 * Answers which installed applications can open something by merging two sources: the desktop
 * entries below the data folders and the association lists. Folder order is precedence order
 * throughout, so the user's own folder comes first and the first entry found for an id wins. A
 * query for a type widens it to its parent types, then gathers candidates in three passes
 * (defaults, added associations, the entries' own claims) through one filter that drops unknown,
 * unusable and repeated ids. Nothing is kept between calls, so each lookup scans the folders
 * again.
 */
#include "platform/desktop/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>

namespace {

QString envFolder(const char* name, const QString& fallback)
{
    // Unset, empty and relative values all end in the fallback, since isAbsolutePath is false for
    // an empty string.
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QStringList envFolders(const char* name, const QString& fallback)
{
    QStringList folders;
    // The fallback replaces an unset or empty variable, not one whose entries are all relative:
    // "share:data" gives an empty list.
    const QString value = qEnvironmentVariable(name);
    for (const QString& folder : (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts)) {
        // The rules ignore relative entries.
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders;
}

QStringList dataFolders()
{
    QStringList folders{envFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    return folders + envFolders("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QStringList configFolders()
{
    QStringList folders{envFolder("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    return folders + envFolders("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

// The mimeapps.list files, most important first: per folder the desktop-specific ones, then the
// general one.
QStringList mimeappsFiles()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());
    QStringList folders = configFolders();
    for (const QString& data : dataFolders())
        folders.append(data + QStringLiteral("/applications"));
    // Which file comes first decides both the order of defaults and which removals count. With
    // XDG_CURRENT_DESKTOP "One:Two" each folder gives one-mimeapps.list, two-mimeapps.list and
    // mimeapps.list, and all three stand before those of the next folder.
    QStringList files;
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

struct MimeappsList {
    QHash<QString, QStringList> defaults;
    QHash<QString, QStringList> added;
    QHash<QString, QStringList> removed;
};

MimeappsList readMimeapps(const QString& path)
{
    MimeappsList list;
    // A file that cannot be opened yields empty lists, so mimeappsFiles may name candidates that
    // do not exist.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    // Null before the first group and inside groups not named below, so that their lines are
    // skipped instead of being added to the previous group.
    QHash<QString, QStringList>* group = nullptr;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            group = line == u"[Default Applications]" ? &list.defaults
                  : line == u"[Added Associations]"   ? &list.added
                  : line == u"[Removed Associations]" ? &list.removed
                                                      : nullptr;
            continue;
        }
        // A line with no "=" or an empty key is dropped. A key repeated within its group extends
        // the list: "a/b=x.desktop;" followed by "a/b=y.desktop" gives x.desktop, then y.desktop.
        const qsizetype equals = line.indexOf(u'=');
        if (!group || equals <= 0)
            continue;
        (*group)[line.left(equals).trimmed()] += line.mid(equals + 1).split(u';', Qt::SkipEmptyParts);
    }
    return list;
}

QString entryId(const QString& applicationsFolder, const QString& filePath)
{
    // "office/writer.desktop" becomes "office-writer.desktop", so a file in a subfolder can share
    // its id with one at the top.
    return QDir(applicationsFolder).relativeFilePath(filePath).replace(u'/', u'-');
}

// Every entry by id, usable or not: a hidden entry still hides those of its id below it.
QHash<QString, DesktopEntry> entriesById()
{
    QHash<QString, DesktopEntry> entries;
    for (const QString& data : dataFolders()) {
        const QString folder = data + QStringLiteral("/applications");
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = entryId(folder, path);
            if (entries.contains(id))
                continue;
            // A file that gives no entry still claims its id as a hidden placeholder; otherwise
            // the same id in a less important folder would show up in its place.
            if (std::optional<DesktopEntry> entry = DesktopEntry::read(path, id))
                entries.insert(id, *entry);
            else
                entries.insert(id, DesktopEntry{.id = id, .path = path, .hidden = true});
        }
    }
    return entries;
}

QStringList typeAndParents(const QString& mimeType)
{
    // The name as given stays first, so associations stored under an alias are still found. A name
    // unknown to the database is looked up alone, without parents.
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        if (type.name() != mimeType)
            types.append(type.name());   // an alias's canonical name
        types += type.allAncestors();
    }
    return types;
}

bool byName(const DesktopEntry& a, const DesktopEntry& b)
{
    // The id breaks ties between equal names. Entries come out of a QHash in no fixed order, so
    // without it applications of the same name could swap places from call to call.
    const int order = a.name.compare(b.name, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.id < b.id;
}

} // namespace

namespace DesktopApplications {

QList<DesktopEntry> allApplications()
{
    QList<DesktopEntry> result;
    for (const DesktopEntry& entry : entriesById()) {
        if (entry.isUsable())
            result.append(entry);
    }
    std::sort(result.begin(), result.end(), byName);
    return result;
}

QList<DesktopEntry> applicationsForType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    const QHash<QString, DesktopEntry> entries = entriesById();
    const QStringList types = typeAndParents(mimeType);
    QList<MimeappsList> lists;
    for (const QString& file : mimeappsFiles())
        lists.append(readMimeapps(file));

    QList<DesktopEntry> result;
    QSet<QString> taken;
    // The first pass to name an application fixes its position; later mentions are ignored.
    // Associations often name programs that are not installed, and those drop out here.
    auto take = [&](const QString& id) {
        const auto found = entries.constFind(id);
        if (found == entries.cend() || !found->isUsable() || taken.contains(id))
            return;
        taken.insert(id);
        result.append(*found);
    };
    // Types form the outer loop: a default for the type itself in the least important file still
    // precedes a parent type's default in the most important one.
    for (const QString& type : types) {
        for (const MimeappsList& list : lists) {
            for (const QString& id : list.defaults.value(type))
                take(id);
        }
    }
    // A removal in a file hides the associations of the files less important than it.
    QSet<QString> removed;
    for (const QString& type : types) {
        for (const MimeappsList& list : lists) {
            // Additions are taken before the same file's removals are recorded, so a file does not
            // cancel its own. If the first file adds x and the second removes it, x stays; the
            // other way round, x is left out of this pass.
            for (const QString& id : list.added.value(type)) {
                if (!removed.contains(type + u'/' + id))
                    take(id);
            }
            for (const QString& id : list.removed.value(type))
                removed.insert(type + u'/' + id);
        }
    }
    QList<DesktopEntry> claiming;
    for (const DesktopEntry& entry : entries) {
        for (const QString& type : types) {
            // Removals count per type, and by now those of every file are known. An entry naming
            // both the type and its parent stays while one of the two is not removed.
            if (entry.mimeTypes.contains(type) && !removed.contains(type + u'/' + entry.id)) {
                claiming.append(entry);
                break;
            }
        }
    }
    std::sort(claiming.begin(), claiming.end(), byName);
    for (const DesktopEntry& entry : claiming)
        take(entry.id);
    return result;
}

QString mimeTypeOfFile(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

QList<DesktopEntry> applicationsForFile(const QString& path)
{
    return applicationsForType(mimeTypeOfFile(path));
}

std::optional<DesktopEntry> applicationNamed(const QString& idOrName)
{
    if (idOrName.isEmpty())
        return std::nullopt;
    const QHash<QString, DesktopEntry> entries = entriesById();
    // "viewer" and "viewer.desktop" look up the same id. An unusable entry does not end the
    // search; the names are tried next.
    const QString id = idOrName.endsWith(u".desktop") ? idOrName : idOrName + QStringLiteral(".desktop");
    if (const auto found = entries.constFind(id); found != entries.cend() && found->isUsable())
        return *found;
    // Several applications may share a name; the list is sorted, so the one with the smallest id
    // is returned.
    for (const DesktopEntry& entry : allApplications()) {
        if (entry.name.compare(idOrName, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return std::nullopt;
}

} // namespace DesktopApplications
