// Text match and child folders of a document.

#include "documents/ZBDoc.h"

#include "documents/ZBDocCache.h"
#include "platform/paths/PathNames.h"

#include <QDir>
#include <QFileInfo>

// textLC must be text in lower case; the caller supplies it. The name is tried first, then the
// tags, then the path, and the first hit ends the search. An empty text matches every document.
bool ZBDoc::searchForText(const QString& text, bool searchMeta, const QString& textLC)
{
    if (text.isEmpty())
        return true;
    if (fsDisplayName().toLower().contains(textLC))
        return true;
    if (!searchMeta)
        return false;
    const ZBTagNameList tags = tagNamesOfTypeUserEntered();
    if (!tags.isEmpty()) {
        const ZBTagNameRef named = ZBTagName::tagNameForUserEnteredTag(text);
        if (named && named->tagInArray(tags))
            return true;
        // A single character can match a tag only as a whole, through the lookup above; parts of
        // tag names need two or more.
        if (textLC.size() > 1) {
            for (const ZBTagNameRef& tag : tags) {
                if (tag->displayNameLC().contains(textLC))
                    return true;
            }
        }
    }
    // Counts UTF-8 bytes, not characters: "ab" is too short for a path search, while one Chinese
    // character takes three bytes and passes.
    if (text.toUtf8().size() < 3)
        return false;
    return filePath().toLower().contains(textLC);
}

QStringList ZBDoc::childDirectories(bool includePackages)
{
    if (!isDirectory(includePackages))
        return {};
    const ZBPathCacheRef node = pathCache();
    const QString folder = filePath();
    if (!node || folder.isEmpty())
        return {};
    QStringList result;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                     | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        // Applications are left out even when packages are asked for.
        if (name.endsWith(u".app"))
            continue;
        ZBDocRef doc;
        if (const ZBPathCacheRef child = node->childWithFileName(name))
            doc = child->document();
        const QString childPath = PathNames::join(folder, name);
        // The disk is asked only about names without a known document, and plain files get no
        // document made for them.
        if (!doc && QFileInfo(childPath).isDir())
            doc = ZBDocCache::docAtPath(childPath);
        if (doc && doc->isDirectory(includePackages) && !doc->isInvisible())
            result.append(doc->filePath());
    }
    return result;
}
