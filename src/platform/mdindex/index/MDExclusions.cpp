#include "platform/mdindex/index/MDExclusions.h"

#include "platform/paths/PathNames.h"

#include <QDir>

MDExclusions::MDExclusions(const QStringList& roots, const QStringList& excludedFolders)
{
    for (const QString& root : roots) {
        if (!root.isEmpty())
            _roots.append(normalized(root));
    }
    for (const QString& folder : excludedFolders) {
        if (folder.isEmpty())
            continue;
        _excludedList.append(normalized(folder));
        _excluded.insert(_excludedList.last());
    }
}

QString MDExclusions::normalized(const QString& path)
{
    return QDir::cleanPath(path);
}

bool MDExclusions::isSkippedName(QStringView name, bool isFolder)
{
    return name.startsWith(u'.') || (isFolder && name.endsWith(u".noindex"));
}

bool MDExclusions::skipsEntry(const QString& folderPath, const QString& name, bool isFolder) const
{
    if (isSkippedName(name, isFolder))
        return true;
    if (!isFolder || _excluded.isEmpty())
        return false;
    const QString path = folderPath == u"/" ? u'/' + name : folderPath + u'/' + name;
    return _excluded.contains(path);
}

bool MDExclusions::isExcluded(const QString& rawPath) const
{
    const QString path = normalized(rawPath);
    const QString* root = nullptr;
    for (const QString& r : _roots) {
        if (PathNames::isSameOrBelow(path, r)) {
            root = &r;
            break;
        }
    }
    if (!root)
        return true;
    for (const QString& folder : _excludedList) {
        if (PathNames::isSameOrBelow(path, folder))
            return true;
    }
    // The last component may be a file or a folder; without asking the file system a name
    // ending ".noindex" is taken as the folder it nearly always is.
    // Asked once per document by the attribute caches: the names are looked at in place.
    for (const QStringView name : QStringView(path).sliced(root->size()).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (isSkippedName(name, true))
            return true;
    }
    return false;
}
