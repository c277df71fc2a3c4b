/*
 * Converts a search state between its native map, the saved dictionary, which holds file types as
 * strings, and the URL text. Writing goes from native to saved to sorted pairs; reading parses the
 * pairs into a saved dictionary and passes it on to the native form. One table supplies the short
 * names for both directions and the kind by which a value is read. A key missing from it is
 * written under its own name but ignored on reading, unless it has the "m_" prefix.
 */
#include "search/ZBSearchState.h"

#include "search/ZBSearchStateKeys.h"
#include "foundation/NSStringRusksAdditions.h"
#include "foundation/QWSimpleUtils.h"

#include <QHash>

#include <algorithm>
#include <cmath>

// The URL form: sorted pairs "name=value&". Lists are written element by element, each element
// escaped on its own and joined by a bare ",", so an element holding "," (written %2C) or any other
// text stays one element; the reader splits at bare commas only, then undoes the escapes.

namespace {

// Used for reading only; on writing, valueText goes by the type the QVariant holds.
enum class Kind { List, TypeList, Flag, Number, Text };

struct Translation {
    QHash<QString, QString> argToKey;
    QHash<QString, QString> keyToArg;
    QHash<QString, Kind> kindOfKey;
};

const Translation& translation()
{
    // Built once, as initialisation of a local static is thread-safe, and unchanged afterwards, so
    // readers need no lock.
    static const Translation* sTables = [] {
        auto* t = new Translation;   // never freed: read by every thread until exit
        const struct {
            const char* arg;
            const QString& key;
            Kind kind;
        } rows[] = {
            {"ex", SaveStateKey_ExcludeTags, Kind::List},
            {"wt", SaveStateKey_WithTags, Kind::List},
            {"notags", SaveStateKey_DocumentsWithNoTagsOnly, Kind::Flag},
            {"tagged", SaveStateKey_ShowTaggedDocuments, Kind::Flag},
            {"search", SaveStateKey_SearchStrings, Kind::List},
            {"ts", SaveStateKey_DaysBeforeNow_RelativeStart, Kind::Number},
            {"te", SaveStateKey_DaysBeforeNow_RelativeEnd, Kind::Number},
            {"con", SaveStateKey_ConstraintFolders, Kind::List},
            {"fl", SaveStateKey_FileList, Kind::List},
            {"uti", SaveStateKey_FileUTIs, Kind::TypeList},
            {"clr", SaveStateKey_Colours, Kind::List},
            {"sz", SaveStateKey_SizeAndShape, Kind::List},
            {"c", SaveStateKey_SearchString_Contents, Kind::Flag},
            {"m", SaveStateKey_SearchString_MetaData, Kind::Flag},
            {"fn", SaveStateKey_SearchString_FileNames, Kind::Flag},
            {"fi", SaveStateKey_FinderListingMode, Kind::Flag},
            {"deep", SaveStateKey_FileListGoDeep, Kind::Flag},
            {"bun", SaveStateKey_FileListShowBundleContents, Kind::Flag},
            {"rat", SaveStateKey_RatingSearch, Kind::Text},
        };
        for (const auto& row : rows) {
            t->argToKey.insert(QLatin1String(row.arg), row.key);
            t->keyToArg.insert(row.key, QLatin1String(row.arg));
            t->kindOfKey.insert(row.key, row.kind);
        }
        // Has a kind but no short name: it is written under its full key, and urlArgToKey hands
        // that back unchanged, so it can still be read.
        t->kindOfKey.insert(SaveStateKey_FileUTIsToExclude, Kind::TypeList);
        return t;
    }();
    return *sTables;
}

// Case-insensitive order with the exact text as tie-break, so "Beach" and "beach" always come out
// in the same order whatever order they were added in.
void sortCaseInsensitive(QStringList& list)
{
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
}

bool unescape(QStringView text, QString& out)
{
    std::optional<QString> plain = stringByReplacingPercentEscapesURLArgument(text);
    if (!plain)
        return false;
    out = std::move(*plain);
    return true;
}

// Splitting before unescaping keeps "a%2Cb,c" at two elements, "a,b" and "c". One bad element
// fails the whole list, and out may then hold the earlier ones, so the caller has to discard it.
bool readList(QStringView raw, QStringList& out)
{
    for (QStringView element : raw.split(u',')) {
        QString text;
        if (!unescape(element, text))
            return false;
        out.append(text);
    }
    return true;
}

double readNumber(const QString& text)
{
    const double value = StringToNumber(text);
    // Infinity and NaN become 0, so they do not reach the state as numbers.
    return std::isfinite(value) ? value : 0.0;
}

bool readFlag(const QString& text)
{
    if (text == u"YES" || text == u"1")
        return true;
    if (text == u"NO" || text == u"0")
        return false;
    // Other numbers count by their whole part: "2" is true, "0.5" is false.
    return std::trunc(readNumber(text)) != 0.0;
}

QString numberText(double value)
{
    // The shortest digits that read back as the same double, without an exponent: 7.0 gives "7".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// The escaped value of one entry; null when the entry is of no kind the URL form writes.
QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return stringByAddingPercentEscapesURLArgument(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return numberText(value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // Empty but not null: an empty list is still written, as "name=", while a null result
        // makes urlFormattedQuery leave the entry out.
        QString joined = QLatin1String("");
        bool first = true;
        for (const QString& element : value.toStringList()) {
            if (!first)
                joined.append(u',');
            joined.append(stringByAddingPercentEscapesURLArgument(element));
            first = false;
        }
        return joined;
    }
    default:
        return QString();
    }
}

} // namespace

QString ZBSearchState::urlArgToKey(const QString& name)
{
    // An unknown name comes back unchanged, so a full key works in a URL as well as its short
    // name, and the caller has to check for itself whether the key is known.
    return translation().argToKey.value(name, name);
}

QString ZBSearchState::keyToURLArg(const QString& key)
{
    return translation().keyToArg.value(key, key);
}

ZBSearchStateDictionary ZBSearchState::searchStateDictionaryFromNative(const QVariantMap& native)
{
    QVariantMap saved = native;
    for (const QString& key : {SaveStateKey_WithTags, SaveStateKey_ExcludeTags}) {
        auto it = saved.find(key);
        if (it == saved.end())
            continue;
        QStringList tags = it->toStringList();
        // Tags and types are sorted so that states differing only in the order of these give the
        // same URL. The other lists keep their order.
        sortCaseInsensitive(tags);
        *it = tags;
    }
    for (const QString& key : {SaveStateKey_FileUTIs, SaveStateKey_FileUTIsToExclude}) {
        auto it = saved.find(key);
        if (it == saved.end())
            continue;
        // The entry may hold pooled tag names or already plain strings; both end up as strings.
        QStringList types = it->metaType() == QMetaType::fromType<ZBTagNameList>()
                                ? ZBTagName::arrayForSavingUTITags(it->value<ZBTagNameList>())
                                : it->toStringList();
        sortCaseInsensitive(types);
        *it = types;
    }
    return saved;
}

QVariantMap ZBSearchState::nativeDictFromSearchStateDictionary(const ZBSearchStateDictionary& saved)
{
    QVariantMap native = saved;
    for (const QString& key : {SaveStateKey_FileUTIs, SaveStateKey_FileUTIsToExclude}) {
        // Only keys that are present are converted; a missing one is not added as an empty list.
        auto it = native.find(key);
        if (it != native.end())
            *it = QVariant::fromValue(ZBTagName::arrayOfUTIsToZBTagNames(it->toStringList()));
    }
    return native;
}

ZBSearchStateDictionary ZBSearchState::searchStateDictionary() const
{
    return searchStateDictionaryFromNative(_searchState);
}

ZBSearchStateRef ZBSearchState::searchStateWithDictionary(const ZBSearchStateDictionary& saved)
{
    return searchStateWithNativeDictionary(nativeDictFromSearchStateDictionary(saved));
}

QString ZBSearchState::urlFormattedQuery() const
{
    const QVariantMap saved = searchStateDictionary();
    QStringList pairs;
    pairs.reserve(saved.size());
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
        const QString value = valueText(it.value());
        if (value.isNull())
            continue;
        pairs.append(keyToURLArg(it.key()) + u'=' + value + u'&');
    }
    // Sorted again because short names order differently from keys: the map has ExcludeTags,
    // FileUTIs, SearchStrings, the text has ex, search, uti.
    std::sort(pairs.begin(), pairs.end());
    return pairs.join(QString());
}

ZBSearchStateRef ZBSearchState::searchStateWithURLQuery(const QString& query)
{
    const Translation& t = translation();
    QVariantMap saved;
    for (QStringView piece : QStringView(query).split(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        // Exactly one "=" is required. The empty piece after the closing "&" falls out here too,
        // and a bad pair is dropped while the rest is still read.
        if (equals < 0 || piece.indexOf(u'=', equals + 1) >= 0)
            continue;
        const QString key = urlArgToKey(piece.left(equals).toString());
        const QStringView raw = piece.sliced(equals + 1);
        QVariant value;
        if (key.startsWith(kSearchStateMetaPrefix)) {
            QString text;
            if (!unescape(raw, text))
                continue;
            // Client entries are read as text whatever they were written from: a true comes back
            // as "1".
            value = text;
        } else {
            const auto kind = t.kindOfKey.constFind(key);
            if (kind == t.kindOfKey.constEnd())
                continue;   // the server's own arguments and unknown names
            if (*kind == Kind::List || *kind == Kind::TypeList) {
                QStringList list;
                if (!readList(raw, list))
                    continue;
                value = list;
            } else {
                QString text;
                if (!unescape(raw, text))
                    continue;
                if (*kind == Kind::Flag)
                    value = readFlag(text);
                else if (*kind == Kind::Number)
                    value = readNumber(text);
                else
                    value = text;
            }
        }
        // A repeated name replaces the earlier value: "c=1&c=0" ends as false.
        saved.insert(key, value);
    }
    if (saved.contains(SaveStateKey_SearchStrings)) {
        for (const QString& flag : {SaveStateKey_SearchString_Contents, SaveStateKey_SearchString_MetaData,
                                    SaveStateKey_SearchString_FileNames}) {
            // Search text without these flags looks in all three places; a flag that was given,
            // such as c=0, is kept.
            if (!saved.contains(flag))
                saved.insert(flag, true);
        }
    }
    return searchStateWithDictionary(saved);
}
