/*
 * Holds the name, flags and ordered members of one group and turns them into a saved dictionary
 * and back. Saving wraps a dynamic type together with its extension; loading looks that extension
 * up again, so one saved member can become several types or none. Members enter through addUTI,
 * which drops repeats, unless setUtiArray replaces the whole list as given. Methods that touch the
 * name or members take the group's non-recursive lock themselves, so code already holding it must
 * not call them.
 */
#include "filetypes/ZBFileTypeGroup.h"

#include "platform/types/UniformTypes.h"
#include "filetypes/ZBFileType.h"
#include "filetypes/ZBFileTypeGroupManager.h"

#include <QCoreApplication>
#include <QThread>

namespace {

const QString kDisplayNameKey = QStringLiteral("ZBDisplayName");
const QString kEnabledKey = QStringLiteral("ZBEnabled");
const QString kUTIStringArrayKey = QStringLiteral("ZBUTIStringArray");
const QString kExtensionPrefix = QStringLiteral("ZBExtension:");
const QString kDynamicSeparator = QStringLiteral("xxDYNxx");
const QString kOSTypePrefix = QStringLiteral("ZBOSType:");

bool onMainThread()
{
    // Without an application object this is false, so setEnabled then changes the flag without
    // announcing it.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The types one saved member stands for on this machine.
QStringList typesOfSavedString(const QString& saved)
{
    if (saved.startsWith(kExtensionPrefix)) {
        // "ZBExtension:fooxxDYNxxdyn.a" splits into "foo" and "dyn.a": the declared types claiming
        // foo come first, then dyn.a itself. With no extension before the separator, the result is
        // empty.
        const QStringList pieces = QString(saved).remove(kExtensionPrefix).split(kDynamicSeparator);
        QStringList types;
        if (!pieces.first().isEmpty()) {
            types = ZBFileType::allUTIsForExtension(pieces.first(), false);
            if (pieces.size() > 1 && !pieces.at(1).isEmpty())
                types.append(pieces.at(1));
        }
        return types;
    }
    // Four-character type codes belong to another file system: no type here claims one.
    if (saved.startsWith(kOSTypePrefix))
        return {};
    return {saved};
}

// FNV-1a over the UTF-16 units: the same text gives the same number in every launch.
qint32 stableHash(const QString& text)
{
    // Unsigned arithmetic wraps by definition, which the hash relies on. "a" gives 3826002220,
    // returned as -468965076, so a memberless group named "a" has the expansion key
    // "m_-468965076".
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return qint32(hash);
}

} // namespace

ZBFileTypeGroup::ZBFileTypeGroup(bool enabled, const QString& displayName, bool builtIn)
    : _displayName(displayName)
    , _enabled(enabled)
    , _builtIn(builtIn)
{
}

ZBFileTypeGroup::ZBFileTypeGroup(const QVariantMap& dictionary)
    : _displayName(dictionary.value(kDisplayNameKey).toString())
    , _enabled(!dictionary.contains(kEnabledKey) || dictionary.value(kEnabledKey).toBool())
    , _builtIn(false)
{
    for (const QVariant& saved : dictionary.value(kUTIStringArrayKey).toList()) {
        if (saved.typeId() != QMetaType::QString)
            continue;
        for (const QString& type : typesOfSavedString(saved.toString()))
            addUTI(type);
    }
}

QString ZBFileTypeGroup::savedUTIString(const QString& uti)
{
    if (!UniformTypes::isDynamic(uti))
        return uti;
    const QString extension = UniformTypes::preferredExtension(uti);
    if (!extension.isEmpty())
        return kExtensionPrefix + extension + kDynamicSeparator + uti;
    return uti;
}

QVariantMap ZBFileTypeGroup::dictionary() const
{
    // savedUTIString is static and takes no lock, so it can run under this one. The built-in flag
    // is not saved: a group read back starts as a user group.
    std::lock_guard guard(_lock);
    QVariantList saved;
    for (const QString& uti : _utiArray)
        saved.append(savedUTIString(uti));
    return {{kDisplayNameKey, _displayName}, {kEnabledKey, bool(_enabled)}, {kUTIStringArrayKey, saved}};
}

QString ZBFileTypeGroup::displayName() const
{
    std::lock_guard guard(_lock);
    return _displayName;
}

QStringList ZBFileTypeGroup::utiArray() const
{
    std::lock_guard guard(_lock);
    return _utiArray;
}

void ZBFileTypeGroup::setEnabled(bool enabled)
{
    // The exchange reads and sets the flag in one step, so of several threads setting the same new
    // value only one goes on to announce it.
    if (_enabled.exchange(enabled) == enabled)
        return;
    if (onMainThread())
        ZBFileTypeGroupManager::instance().fileTypeGroupsArrayDidChange();
}

void ZBFileTypeGroup::setDisplayName(const QString& name)
{
    {
        // The inner block releases the lock before the announcement, because an observer may call
        // displayName() and would otherwise wait on it forever.
        std::lock_guard guard(_lock);
        if (_displayName == name)
            return;
        _displayName = name;
    }
    ZBFileTypeGroupManager::instance().fileTypeGroupsArrayDidChange();
}

void ZBFileTypeGroup::setUtiArray(const QStringList& utis)
{
    std::lock_guard guard(_lock);
    _utiArray = utis;
}

void ZBFileTypeGroup::addUTI(const QString& uti)
{
    std::lock_guard guard(_lock);
    if (!_utiArray.contains(uti))
        _utiArray.append(uti);
}

void ZBFileTypeGroup::addUTIsForExtensions(const QStringList& extensions)
{
    for (const QString& extension : extensions) {
        const QString uti = ZBFileType::preferredUTIForExtension(extension);
        if (!uti.isEmpty())
            addUTI(uti);
    }
}

QString ZBFileTypeGroup::persistantID() const
{
    std::lock_guard guard(_lock);
    return _displayName + _utiArray.join(u'|');
}

bool ZBFileTypeGroup::isEqual(const ZBFileTypeGroup& other) const
{
    // Each side is copied under its own lock in turn. The two locks are never held together, so
    // opposite comparisons on two threads cannot deadlock.
    return this == &other || utiArray().join(u'|') == other.utiArray().join(u'|');
}

QString ZBFileTypeGroup::expansionKeyForGroup() const
{
    return QStringLiteral("m_") + QString::number(stableHash(persistantID()));
}

std::optional<QStringList> ZBFileTypeGroup::removeAllOurUTIsFromArray(const QStringList& types) const
{
    const QStringList ours = utiArray();
    QStringList rest = types;
    for (const QString& uti : ours) {
        // With members a and b, the list a, c, b, a leaves c, while a, c gives no list. A group
        // without members returns the types unchanged.
        if (!rest.contains(uti))
            return std::nullopt;
        rest.removeAll(uti);
    }
    return rest;
}
