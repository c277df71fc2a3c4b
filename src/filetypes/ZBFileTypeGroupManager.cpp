/*
 * Builds, stores and hands out the ordered list of file-type groups, and tells observers when it
 * changes. Reading turns the stored dictionaries into groups first, then appends the built-in
 * table, where a fresh built-in group takes over the enabled flag of a listed group with its name.
 * Writing stores built-in groups too, which is how their flags survive a restart. Readers get a
 * copy of the list, but its entries are shared pointers, so a later change to a group shows
 * through older copies. The list and the observers have separate locks.
 */
#include "filetypes/ZBFileTypeGroupManager.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/strings/StringTables.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"
#include "foundation/ClientCodes.h"
#include "filetypes/ZBFileType.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString kSavedGroupsKey = QStringLiteral("ZBFileTypeGroups2");

// The key is looked up in the string table, and the resulting text, not the key, is the name by
// which appendBuiltIn matches saved groups. Members pass through addUTI, so a repeated one is kept
// once.
ZBFileTypeGroupRef builtIn(const char* key, bool enabled, const QStringList& members)
{
    const QString name = StringTables::localizedString(QString::fromLatin1(key), QStringLiteral("ServerStrings"));
    auto group = std::make_shared<ZBFileTypeGroup>(enabled, name, true);
    for (const QString& member : members)
        group->addUTI(member);
    return group;
}

// A group of the same name listed already gives the built-in group its enabled flag and goes.
void appendBuiltIn(ZBFileTypeGroupList& list, const ZBFileTypeGroupRef& group)
{
    const QString name = group->displayName();
    const auto named = [&name](const ZBFileTypeGroupRef& listed) { return listed->displayName() == name; };
    const auto existing = std::find_if(list.cbegin(), list.cend(), named);
    // Groups with an empty name are never treated as the same group, so they stay listed side by
    // side.
    if (!name.isEmpty() && existing != list.cend()) {
        // The flag must be taken before removeIf, which invalidates the iterator. If several
        // groups share the name, the first one decides the flag and all of them are removed.
        group->setEnabled((*existing)->isEnabled());
        list.removeIf(named);
    }
    list.append(group);
}

// tree("public.text") gives "tree_public.text", a member that also covers the types conforming to
// public.text.
QString tree(QLatin1String type)
{
    return QString(kUTITreePrefix) + type;
}

} // namespace

ZBFileTypeGroupManager& ZBFileTypeGroupManager::instance()
{
    static auto* sManager = new ZBFileTypeGroupManager;   // never freed: engine threads read it until exit
    return *sManager;
}

// Each call makes new group objects, so changing a returned group does not alter the manager's
// list. The flags here are defaults, which apply only when no group of the same name is already
// listed.
ZBFileTypeGroupList ZBFileTypeGroupManager::builtInFileTypeGroups()
{
    ZBFileTypeGroupList groups{
        builtIn("ZBGroupImages", true, {tree(kUTTypeImage)}),
        builtIn("ZBGroupPhotoshop", true, {QStringLiteral("com.adobe.photoshop-image")}),
        builtIn("ZBGroupJPG", false, {QStringLiteral("public.jpeg")}),
        builtIn("ZBGroupGIF", false, {QStringLiteral("com.compuserve.gif")}),
        builtIn("ZBGroupIcons", false, {QStringLiteral("com.apple.icns")}),
        builtIn("ZBGroupMovies", true, {tree(kUTTypeMovie)}),
        builtIn("ZBGroupSounds", false, {tree(kUTTypeAudio)}),
        builtIn("ZBGroupPDFs", true, {kUTTypePDF}),
        builtIn("ZBGroupGenericText", false, {tree(QLatin1String("public.text"))}),
        builtIn("ZBGroupPlainText", false, {QStringLiteral("public.plain-text")}),
        builtIn("ZBGroupRTF", false, {QStringLiteral("public.rtf")}),
        builtIn("ZBGroupSourceCode", false, {tree(QLatin1String("public.source-code"))}),
        builtIn("ZBGroupHTML", false, {QStringLiteral("public.html")}),
        builtIn("ZBGroupCSS", false, {}),
        builtIn("ZBGroupPages", true, {QStringLiteral("com.apple.iwork.pages.pages"), QStringLiteral("com.apple.iwork.pages.sffpages")}),
        builtIn("ZBGroupNumbers", true,
                {QStringLiteral("com.apple.iwork.numbers.numbers"), QStringLiteral("com.apple.iwork.numbers.sffnumbers")}),
        builtIn("ZBGroupKeynote", true,
                {QStringLiteral("com.apple.keynote.key"), QStringLiteral("com.apple.iwork.keynote.key"),
                 QStringLiteral("com.apple.iwork.keynote.sffkey")}),
        builtIn("ZBGroupWord", true,
                {QStringLiteral("com.microsoft.word.doc"), QStringLiteral("org.openxmlformats.wordprocessingml.document")}),
        builtIn("ZBGroupExcel", true,
                {QStringLiteral("com.microsoft.excel.xls"), QStringLiteral("org.openxmlformats.spreadsheetml.sheet")}),
        builtIn("ZBGroupPowerPoint", true,
                {QStringLiteral("com.microsoft.powerpoint.ppt"), QStringLiteral("org.openxmlformats.presentationml.presentation")}),
        builtIn("ZBGroupDMG", false, {kUTTypeDiskImage, QStringLiteral("com.apple.disk-image-udif")}),
        builtIn("ZBGroupBookMark", true, {QStringLiteral("com.apple.safari.bookmark"), QStringLiteral("com.apple.safari.history")}),
        builtIn("ZBGroupApplications", true,
                {QStringLiteral("com.apple.application-bundle"), QStringLiteral("com.apple.application-file")}),
        builtIn("ZBGroupWebArchives", false, {kUTTypeWebArchive}),
        builtIn("ZBGroupFolders", false, {kUTTypeFolder}),
        builtIn("ZBGroupChats", false, {QStringLiteral("com.apple.ichat.ichat")}),
    };
    // Position 13, counted from 0, is the ZBGroupCSS entry, created empty above. Adding, removing
    // or moving an entry before it means changing this number too, or another group receives the
    // css type.
    groups.at(13)->addUTIsForExtensions({QStringLiteral("css")});
    // The group is offered only where some type is found for dvdproj. preferredUTIForExtension
    // cannot serve as the test, since it gives a dynamic type when none is declared.
    if (!UniformTypes::typesForExtension(QStringLiteral("dvdproj")).isEmpty())
        groups.append(builtIn("ZBGroupiDVD", false, {ZBFileType::preferredUTIForExtension(QStringLiteral("dvdproj"))}));
    ZBFileTypeGroupRef fileMaker = builtIn("ZBGroupFileMaker", false, {});
    // Extensions that share a preferred type add it once, so the group can have fewer members than
    // there are extensions here.
    fileMaker->addUTIsForExtensions({QStringLiteral("fp"), QStringLiteral("fm"), QStringLiteral("fmx"), QStringLiteral("fmp"),
                                     QStringLiteral("fp3"), QStringLiteral("fp4"), QStringLiteral("fm5"), QStringLiteral("fp5"),
                                     QStringLiteral("fp7"), QStringLiteral("fpt")});
    groups.append(fileMaker);
    return groups;
}

void ZBFileTypeGroupManager::readFileTypesPlist()
{
    // Engine threads read the list meanwhile: it is built aside and replaces the old one whole.
    ZBFileTypeGroupList saved;
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kSavedGroupsKey);
    // A missing value is not an error: it gives an empty list and so only the built-in groups. A
    // value of another kind is logged and has the same result; it stays stored until the next
    // write.
    if (stored.isValid() && stored.typeId() != QMetaType::QVariantList) {
        qWarning() << "Exception thrown when trying to load saved file types. Sorry.";
    } else {
        for (const QVariant& entry : stored.toList()) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            auto group = std::make_shared<ZBFileTypeGroup>(entry.toMap());
            // A group can lose all its members on loading, for instance when they are all
            // "ZBOSType:" entries, and is then not listed.
            if (!group->utiArray().isEmpty())
                saved.append(group);
        }
    }
    // Built-in groups saved earlier are in the list by now as user groups, and are replaced here.
    // If the user switched on the GIF group, its saved copy passes true to the new group, whose
    // table default is false.
    for (const ZBFileTypeGroupRef& group : builtInFileTypeGroups())
        appendBuiltIn(saved, group);
    // The lock covers only the exchange. It is released before saved goes out of scope, so the old
    // list is let go without making readers wait.
    std::lock_guard guard(_listLock);
    _voskFileTypeGroups.clear();
    _fileTypeGroupsArray.swap(saved);
}

void ZBFileTypeGroupManager::writeFileTypesPlist() const
{
    QVariantList saved;
    // Working on a snapshot keeps the list lock free while each group takes its own lock and looks
    // up extensions.
    for (const ZBFileTypeGroupRef& group : fileTypeGroupsArray())
        saved.append(group->dictionary());
    UserDefaults::standardUserDefaults().setObject(saved, kSavedGroupsKey);
}

ZBFileTypeGroupList ZBFileTypeGroupManager::fileTypeGroupsArray() const
{
    std::lock_guard guard(_listLock);
    return _fileTypeGroupsArray;
}

ZBFileTypeGroupList ZBFileTypeGroupManager::fileTypeGroupsArrayForType(int clientType) const
{
    std::lock_guard guard(_listLock);
    return clientType == kVoskClient ? _voskFileTypeGroups : _fileTypeGroupsArray;
}

void ZBFileTypeGroupManager::addBuiltInFileTypeGroup(const ZBFileTypeGroupRef& group)
{
    std::lock_guard guard(_listLock);
    ZBFileTypeGroupList list = _fileTypeGroupsArray;
    appendBuiltIn(list, group);
    _fileTypeGroupsArray = list;
}

void ZBFileTypeGroupManager::addFileTypeGroup(const ZBFileTypeGroupRef& group)
{
    {
        // The lock spans both the copy and the store. Otherwise two threads could start from the
        // same list and one added group would be lost.
        std::lock_guard guard(_listLock);
        ZBFileTypeGroupList list = _fileTypeGroupsArray;
        list.append(group);
        _fileTypeGroupsArray = list;
    }
    // Announced after the block has released the list lock, since an observer that asks for
    // fileTypeGroupsArray() would block on it.
    fileTypeGroupsArrayDidChange();
}

void ZBFileTypeGroupManager::removeAllFileTypeGroupsNamed(const QString& name)
{
    std::lock_guard guard(_listLock);
    ZBFileTypeGroupList list = _fileTypeGroupsArray;
    // displayName() takes the group's lock while the list lock is held, so the order is list
    // first, then group. A group must therefore not call the manager while holding its own lock.
    list.removeIf([&name](const ZBFileTypeGroupRef& group) { return group->displayName() == name; });
    _fileTypeGroupsArray = list;
}

qsizetype ZBFileTypeGroupManager::indexOfFileTypeGroupWithDisplayName(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    // The index belongs to this snapshot; a writer on another thread can shift positions before
    // the caller uses it.
    const ZBFileTypeGroupList list = fileTypeGroupsArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i)->displayName() == name)
            return i;
    }
    return -1;
}

void ZBFileTypeGroupManager::loadVoskFileTypeGroups()
{
    std::lock_guard guard(_listLock);
    _voskFileTypeGroups.clear();
}

int ZBFileTypeGroupManager::addObserver(Observer observer)
{
    std::lock_guard guard(_observersLock);
    // Tokens count up from 1 and are not handed out again after a removal, so an old token cannot
    // remove a newer observer.
    const int token = _nextToken++;
    _observers.append({token, std::move(observer)});
    return token;
}

void ZBFileTypeGroupManager::removeObserver(int token)
{
    std::lock_guard guard(_observersLock);
    _observers.removeIf([token](const auto& entry) { return entry.first == token; });
}

void ZBFileTypeGroupManager::fileTypeGroupsArrayDidChange()
{
    QList<QPair<int, Observer>> observers;
    {
        std::lock_guard guard(_observersLock);
        // Calling from a copy lets an observer add or remove observers without blocking on the
        // lock. An observer removed meanwhile may still be called once from this copy. They run on
        // the calling thread, in the order they were added, and each must hold a callable
        // function.
        observers = _observers;
    }
    for (const auto& entry : observers)
        entry.second();
}
