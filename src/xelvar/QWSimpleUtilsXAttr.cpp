#include "xelvar/QWSimpleUtilsXAttr.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/queries/MetadataQuery.h"
#include "platform/threads/DetachedThread.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDebug>

#include <cerrno>

namespace {

const QString kMetadataPrefix = QStringLiteral("com.apple.metadata:");
// The transfer buffer of the pass: values of this size or more stay under the old key.
constexpr qsizetype kTransferBufferSize = 8192;
constexpr qsizetype kMaxResults = 500000;

QString doneFlagName(const QString& oldKey, const QString& newKey)
{
    return u"UpdatedXAttr_"_qs + oldKey + newKey;
}

// Whether the file may take the new attribute: only when it has none. A value found there was
// written after the old one (the old key is no longer written), so it must win; a file whose
// attribute cannot be read counts as having one.
bool newKeyIsAbsent(const QString& path, const QString& name)
{
    return ExtendedAttributes::get(path, name).error == ENODATA;
}

void convertFile(const QString& path, const QString& oldName, const QString& newName)
{
    const ExtendedAttributes::ReadResult old = ExtendedAttributes::get(path, oldName);
    if (!old.ok() || old.value.isEmpty() || old.value.size() >= kTransferBufferSize)
        return;
    if (!newKeyIsAbsent(path, newName))
        return;
    if (ExtendedAttributes::set(path, newName, old.value) != 0)
        return;
    ExtendedAttributes::remove(path, oldName);
}

} // namespace

bool QWSimpleUtilsXAttr::changeXAttrKey(const QString& oldKey, const QString& newKey)
{
    const QString pref = doneFlagName(oldKey, newKey);
    if (UserDefaults::standardUserDefaults().boolForKey(pref))
        return false;
    const QVariantMap args{{u"old"_qs, oldKey}, {u"new"_qs, newKey}, {u"pref"_qs, pref}};
    return startDetachedThread(u"XAttr key conversion"_qs, [args] { crunchThroughChangingXAttr(args); },
                               ThreadCounting::NotCounted);
}

void QWSimpleUtilsXAttr::crunchThroughChangingXAttr(const QVariantMap& args, MDIndex* index,
                                               std::chrono::milliseconds startDelay)
{
    // Out of the way of the work that follows a launch; a quit during that wait ends the pass
    // unbegun (a pass under way stops after its current file).
    if (startDelay > std::chrono::milliseconds::zero() && !waitUnlessTerminating(startDelay))
        return;
    ThreadCountGuard counted;

    const QString oldKey = args.value(u"old"_qs).toString();
    const QString newKey = args.value(u"new"_qs).toString();
    std::unique_ptr<MetadataQuery> query = MetadataQuery::create(u"(%1 == *)"_qs.arg(oldKey), {}, index);
    if (!query)
        return;
    query->setSearchScope({kMDQueryScopeComputer, kMDQueryScopeNetwork});
    query->setMaxCount(kMaxResults);
    if (!query->execute(MetadataQuery::Mode::Synchronous, MetadataQuery::Updates::Once))
        return;
    if (query->resultCount() > 0)
        qInfo("one time conversion of %s to %s", qUtf8Printable(oldKey), qUtf8Printable(newKey));

    const QString oldName = kMetadataPrefix + oldKey;
    const QString newName = kMetadataPrefix + newKey;
    for (qsizetype i = 0; i < query->resultCount(); ++i) {
        const QString path = query->valueOfAttribute(u"kMDItemPath"_qs, i).toString();
        if (!path.isEmpty())
            convertFile(path, oldName, newName);
        if (gIsTerminating.load())
            return;
    }
    UserDefaults::standardUserDefaults().setBool(true, args.value(u"pref"_qs).toString());
}
