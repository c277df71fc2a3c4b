#include "tags/ZBTagName.h"

#include "filetypes/ZBFileType.h"
#include "foundation/TextUtils.h"
#include "foundation/ZBDictionary.h"
#include "foundation/ZBPool.h"

namespace {

using InternTable = ZBDictionary<ZBTagNameRef>;

InternTable& internTable()
{
    // Never freed: it holds the only long-lived reference to every tag name.
    static auto* sTable = new InternTable(5000);
    return *sTable;
}

QString activePartOf(const QString& key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon < 0 ? key : key.mid(colon + 1);
}

// The object stored under key, inserting made when there is none yet: the lookup and the insertion
// are one step under the table's lock, so every thread gets the same object for a key.
ZBTagNameRef internOnce(const QString& key, ZBTagNameRef made)
{
    InternTable& table = internTable();
    std::lock_guard lock(table.syncObject());
    if (ZBTagNameRef existing = table.objectForKey_NoLock(key))
        return existing;
    table.setObject(made, key);
    return made;
}

ZBTagNameRef lookUp(const QString& key)
{
    return internTable().objectForKey(key);
}

bool isSameString(const QString& a, const QString& b)
{
    return ZBPool::isSameObject(a, b);
}

} // namespace

ZBTagName::ZBTagName(const QString& displayName, const QString& keyName)
    : _displayName(displayName)
    , _displayNameLC(ZBPool::pooledString(displayName.toLower()))
    , _keyName(keyName)
    , _cachedActivePart(activePartOf(keyName))
    , _cachedTagType(tagTypeFromKeyName(keyName))
{
}

void ZBTagName::intializeGlobals()
{
    internTable();
}

ZBTagNameRef ZBTagName::tagNameForUserEnteredTag(const QString& text)
{
    if (text.isNull() || text == QLatin1String("(null)"))
        return nullptr;
    const QString trimmed = ReplaceAllOccurrences(TrimWhiteStuffAndSomePunctuation(text), QStringLiteral("\n"),
                                                  QStringLiteral(""));
    if (trimmed.isEmpty())
        return nullptr;
    const QString prefix = QLatin1String(kUserEnteredTagType);
    // Already decomposed text (all plain ASCII text) is found without decomposing it.
    if (ZBTagNameRef found = lookUp(prefix + trimmed.toLower()))
        return found;
    const QString decomposed = trimmed.normalized(QString::NormalizationForm_D);
    const QString key = prefix + decomposed.toLower();
    if (ZBTagNameRef found = lookUp(key))
        return found;
    return internOnce(key, std::make_shared<ZBTagName>(decomposed, key));
}

ZBTagNameRef ZBTagName::tagNameForUTITag(const QString& uti)
{
    if (uti.isEmpty())
        return nullptr;
    // The type asked for last on this thread: the documents of one folder mostly share one type,
    // and a tag name, once interned, is the type's for good, so a folder's listing neither makes
    // the key nor takes the table's lock for each of them.
    thread_local QString tLastType;
    thread_local ZBTagNameRef tLastTag;
    if (tLastTag && uti == tLastType)
        return tLastTag;
    const QString key = QLatin1String(kUTITagType) + uti;
    ZBTagNameRef found = lookUp(key);
    if (!found) {
        // Named outside the table's lock: naming asks the type layer. A thread that loses the race
        // to insert drops its object and answers the winner's.
        const QString name = ZBFileType::displayNameForUTI(uti).normalized(QString::NormalizationForm_D);
        found = internOnce(key, std::make_shared<ZBTagName>(name, key));
    }
    tLastType = uti;
    tLastTag = found;
    return found;
}

ZBTagNameList ZBTagName::tagNamesForUserEnteredTags(const QStringList& texts, bool removeDuplicates)
{
    ZBTagNameList out;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        ZBTagNameRef tag = tagNameForUserEnteredTag(text);
        if (!tag || (removeDuplicates && out.contains(tag)))
            continue;
        out.append(std::move(tag));
    }
    return out;
}

ZBTagNameList ZBTagName::tagNamesForUserEnteredTags(const QVariant& texts, bool removeDuplicates)
{
    if (texts.typeId() == QMetaType::QStringList)
        return tagNamesForUserEnteredTags(texts.toStringList(), removeDuplicates);
    if (texts.typeId() != QMetaType::QVariantList)
        return {};
    QStringList strings;
    for (const QVariant& v : texts.toList()) {
        if (v.typeId() == QMetaType::QString)
            strings.append(v.toString());
    }
    return tagNamesForUserEnteredTags(strings, removeDuplicates);
}

ZBTagNameList ZBTagName::arrayOfUTIsToZBTagNames(const QStringList& utis)
{
    ZBTagNameList out;
    for (const QString& uti : utis) {
        if (ZBTagNameRef tag = tagNameForUTITag(uti))
            out.append(std::move(tag));
    }
    return out;
}

QStringList ZBTagName::arrayForSavingUTITags(const ZBTagNameList& tagNames)
{
    QStringList out;
    for (const ZBTagNameRef& tag : tagNames) {
        if (tag && !tag->keyNameActivePart().isEmpty())
            out.append(tag->keyNameActivePart());
    }
    return out;
}

QStringList ZBTagName::displayStringsForTagNames(const ZBTagNameList& tagNames)
{
    QStringList out;
    for (const ZBTagNameRef& tag : tagNames) {
        if (tag && !tag->displayName().isEmpty())
            out.append(tag->displayName());
    }
    return out;
}

QString ZBTagName::pooledLCSearchWord(const QString& word)
{
    if (word.isNull())
        return QString();
    return ZBPool::pooledString(word.normalized(QString::NormalizationForm_D).toLower());
}

bool ZBTagName::pooledLCTag(const QString& pooledLCWord, const ZBTagNameList& tagNames)
{
    for (const ZBTagNameRef& tag : tagNames) {
        if (tag && isSameString(tag->displayNameLC(), pooledLCWord))
            return true;
    }
    return false;
}

bool ZBTagName::areAnyLC_PooledTags(const QStringList& pooledLCWords, const ZBTagNameList& one,
                                     const ZBTagNameList& two)
{
    if (pooledLCWords.isEmpty())
        return true;
    for (const QString& word : pooledLCWords) {
        if (pooledLCTag(word, one) || pooledLCTag(word, two))
            return true;
    }
    return false;
}

namespace {

// Each tag matches one pooled word at most, so more distinct words than tags can never all match.
// Repeated words ("Beach beach") count once.
qsizetype distinctWordCount(const QStringList& pooledLCWords)
{
    qsizetype distinct = 0;
    for (qsizetype i = 0; i < pooledLCWords.size(); ++i) {
        bool seen = false;
        for (qsizetype j = 0; j < i && !seen; ++j)
            seen = isSameString(pooledLCWords[i], pooledLCWords[j]);
        distinct += seen ? 0 : 1;
    }
    return distinct;
}

} // namespace

bool ZBTagName::areAllLC_PooledTags(const QStringList& pooledLCWords, const ZBTagNameList& one,
                                     const ZBTagNameList& two)
{
    if (pooledLCWords.isEmpty())
        return true;
    const qsizetype tags = one.size() + two.size();
    if (pooledLCWords.size() > tags && distinctWordCount(pooledLCWords) > tags)
        return false;
    for (const QString& word : pooledLCWords) {
        if (!pooledLCTag(word, one) && !pooledLCTag(word, two))
            return false;
    }
    return true;
}

int ZBTagName::tagTypeFromKeyName(const QString& keyName)
{
    if (keyName.startsWith(QLatin1String(kUserEnteredTagType)))
        return ZBTagType_UserEntered;
    if (keyName.startsWith(QLatin1String(kUTITagType)))
        return ZBTagType_UTType;
    if (keyName.startsWith(QLatin1String(kReadOnlyTagType)))
        return ZBTagType_ReadOnly;
    return ZBTagType_Unknown;
}

QString ZBTagName::uti() const
{
    return _cachedTagType == ZBTagType_UTType ? _cachedActivePart : QString();
}

QString ZBTagName::realUTI() const
{
    return RemoveLeading(uti(), kUTITreePrefix);
}

bool ZBTagName::passesSearch(const QString& lowerCaseText) const
{
    if (lowerCaseText.isEmpty())
        return false;
    // Names are stored decomposed; a precomposed "é" typed by the user must compare the same way.
    const QString text = lowerCaseText.normalized(QString::NormalizationForm_D);
    if (lowerCaseText.size() == 1)
        return _displayNameLC.startsWith(text);
    return _displayNameLC.contains(text);
}

bool ZBTagName::tagInArray(const ZBTagNameList& tagNames) const
{
    return tagIndexInArray(tagNames) != NSNotFound;
}

qsizetype ZBTagName::tagIndexInArray(const ZBTagNameList& tagNames) const
{
    for (qsizetype i = 0; i < tagNames.size(); ++i) {
        if (tagNames[i].get() == this)
            return i;
    }
    return NSNotFound;
}
