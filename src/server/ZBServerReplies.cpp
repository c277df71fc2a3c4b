/*
 * Builds a reply in place, inside nested variant maps. setupStandardArgs writes the page keys and
 * an empty "categoriesDict"; categories are then entered under their ID, and items are appended to
 * a category that is already there. organizeCategories comes last: it drops empty categories,
 * splits long ones for phones, sorts, and puts "categoriesList" in place of the dictionary. Once
 * the dictionary is gone, added categories and items are dropped without a word.
 */
#include "server/ZBServerReplies.h"

#include "engines/ZBBreloSearchEngine.h"
#include "foundation/ClientCodes.h"
#include "foundation/NSStringRusksAdditions.h"
#include "platform/strings/StringTables.h"
#include "search/ZBLocationItem.h"

#include <QDebug>

#include <algorithm>

namespace ZBServerReplies {

namespace {

const QString kCategoriesDict = QStringLiteral("categoriesDict");
const QString kItems = QStringLiteral("items");

// In-place access to a map or list held in a QVariant, so a command that adds thousands of items
// never copies the categories it has built so far.
template <typename T>
T* mutableValue(QVariant& variant)
{
    // Nothing is converted: a value of another type, or an invalid one, gives null. data()
    // detaches first, so writing through the pointer does not change other variants that shared
    // the value. The pointer holds only while the variant stays where it is and is not assigned
    // anew.
    if (variant.metaType() != QMetaType::fromType<T>())
        return nullptr;
    return static_cast<T*>(variant.data());
}

QVariantMap* workingCategories(ZBServerReply& args)
{
    auto found = args.find(kCategoriesDict);
    // Null before setupStandardArgs has run and after organizeCategories has removed the
    // dictionary.
    return found == args.end() ? nullptr : mutableValue<QVariantMap>(*found);
}

QVariantList* itemsOf(QVariantMap& categories, const QString& categoryID)
{
    auto found = categories.find(categoryID);
    if (found == categories.end())
        return nullptr;
    auto* category = mutableValue<QVariantMap>(*found);
    if (!category)
        return nullptr;
    // A category is added without a list and gets one with its first items, so those that never
    // receive any need no list.
    auto items = category->find(kItems);
    if (items == category->end())
        items = category->insert(kItems, QVariantList());
    return mutableValue<QVariantList>(*items);
}

// A category without "items" counts as 0, because a missing value converts to an empty list.
qsizetype itemCount(const QVariant& category)
{
    return category.toMap().value(kItems).toList().size();
}

// Only the exact text "NO" keeps the order; a category made by hand without "sort" gets its items
// sorted.
bool keepsOrder(const QVariantMap& category)
{
    return category.value(QStringLiteral("sort")).toString() == QLatin1String("NO");
}

bool lessCaseInsensitive(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

QString serverString(const QString& key)
{
    return StringTables::localizedString(key, QStringLiteral("ServerStrings"));
}

QString serverTemplate(const QString& key, const QString& one, const QString& two)
{
    QString text = stringByReplacingLITERALOccurrencesOfString(serverString(key), QStringLiteral("%1"), one);
    // A null second text leaves "%2" standing, while an empty one removes it.
    if (!two.isNull())
        text = stringByReplacingLITERALOccurrencesOfString(text, QStringLiteral("%2"), two);
    return text;
}

ZBReplyCategory category(const CategoryDefinition& definition)
{
    ZBReplyCategory category{{QStringLiteral("ID"), QString::fromLatin1(definition.ID)},
                             {QStringLiteral("sortKey"), QString::fromLatin1(definition.sortKey)},
                             {QStringLiteral("sort"), definition.keepOrder ? QStringLiteral("NO") : QStringLiteral("YES")}};
    // An empty title adds no key at all, so a client can tell it from a title. The pointer is read
    // here and must not be null.
    if (*definition.title)
        category.insert(QStringLiteral("title"), QString::fromLatin1(definition.title));
    return category;
}

void setupStandardArgs(ZBServerReply& args, const QString& pageName, const ZBBreloSearchEngine& engine,
                       int32_t clientType)
{
    args.insert(QStringLiteral("instructions"), serverString(QStringLiteral("ZBServer_Instructions_") + pageName));
    args.insert(QStringLiteral("textinput"), serverString(QStringLiteral("ZBServer_TextInput_") + pageName));
    args.insert(QStringLiteral("tabName"), pageName);

    const ZBSearchState& state = *engine.searchState();
    // Read before the count: if the search ends in between, the reply says unfinished with the
    // final count, never done with an earlier one.
    args.insert(QStringLiteral("searchdone"), engine.searchFinished());
    if (engine.hasFailed())
        args.insert(QStringLiteral("searchFailed"), engine.failure());
    args.insert(QStringLiteral("numberOfResults"), qint64(engine.resultCount()));
    const QString searchString = state.searchString();
    if (!searchString.isEmpty())
        args.insert(QStringLiteral("searchString"), searchString);
    const QString description =
        clientType == kVoskClient ? voskSearchStateDescription(state) : searchStateDescription(state);
    if (!description.isEmpty())
        args.insert(QStringLiteral("searchDescription"), description);

    QString pageTitle = locationDisplayName(state);
    // The home search wins over a location name; the page's own title is used only when the
    // location has none.
    if (engine.isHomeSearchState())
        pageTitle = serverString(QStringLiteral("ZBSearchHome"));
    else if (pageTitle.isEmpty())
        pageTitle = serverString(QStringLiteral("ZBServer_PageTitle_") + pageName);
    args.insert(QStringLiteral("pageTitle"), pageTitle);

    const QString searchURL = state.urlFormattedQuery();
    args.insert(QStringLiteral("searchURL"), searchURL);
    args.insert(QStringLiteral("backside"), QStringLiteral("q?cmd=resultsList&") + searchURL);
    // Replaces a dictionary left by an earlier call, so categories must be added after this.
    args.insert(kCategoriesDict, QVariantMap());
}

void addCategory(const ZBReplyCategory& category, ZBServerReply& args)
{
    QVariantMap* categories = workingCategories(args);
    if (!categories)
        return;
    const QString ID = category.value(QStringLiteral("ID")).toString();
    // The first category of an ID stays, with the items it has collected; replacing it would lose
    // them. The two "Selected" definitions share "s_selected", so whichever comes first gives the
    // title.
    if (categories->contains(ID)) {
        qInfo().noquote() << "Category already exists don't need to add:" << ID;
        return;
    }
    categories->insert(ID, category);
}

void addCategory(const CategoryDefinition& definition, ZBServerReply& args)
{
    addCategory(category(definition), args);
}

// Returns a copy: changes made to it do not reach the reply.
ZBReplyCategory categoryDict(const QString& ID, const ZBServerReply& args)
{
    return args.value(kCategoriesDict).toMap().value(ID).toMap();
}

void addItem(ZBServerReply& args, const QString& title, const QString& url, const QString& image,
             const QString& count, const QString& categoryID, bool clickWillRemove, const QString& status)
{
    ZBReplyItem item{{QStringLiteral("title"), title}, {QStringLiteral("url"), url}, {QStringLiteral("count"), count}};
    // Null means not given; an empty but non-null image still adds an empty "iURL".
    if (!image.isNull())
        item.insert(QStringLiteral("iURL"), image);
    if (clickWillRemove)
        item.insert(QStringLiteral("clickRemoves"), QStringLiteral("yes"));
    if (!status.isNull())
        item.insert(QStringLiteral("status"), status);
    addItem(args, item, categoryID);
}

void addItem(ZBServerReply& args, const ZBReplyItem& itemDict, const QString& categoryID)
{
    addItems(args, QVariantList{itemDict}, categoryID);
}

void addItems(ZBServerReply& args, QVariantList newItems, const QString& categoryID)
{
    QVariantMap* categories = workingCategories(args);
    QVariantList* items = categories ? itemsOf(*categories, categoryID) : nullptr;
    // The list was taken by value and is moved on, so a caller that moves its items in does not
    // pay for copying them.
    if (items)
        items->append(std::move(newItems));
}

QString categoryTitleFromFirstLetterOfTitleInItemDictionary(const ZBReplyItem& item)
{
    const QString title = item.value(QStringLiteral("title")).toString();
    // An item without a title has no letter to be filed under; it goes with the numbers.
    if (title.isEmpty() || (title[0] >= u'0' && title[0] <= u'9'))
        return serverString(QStringLiteral("ZBServer_CategoryForItemsStartingWithANumber"));
    // A character outside the basic plane takes two units, and cutting between them would leave
    // half a character. The size test covers a title that is a lone high surrogate. Upper case
    // brings "apple" and "Avocado" together under "A".
    const qsizetype length = title[0].isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(length).toUpper();
}

void removeShortCategoriesAndBreakUpLongCategories(ZBServerReply& args, int32_t clientType)
{
    QVariantMap* categories = workingCategories(args);
    if (!categories)
        return;
    // Done for every client, and before the split, which therefore never sees an empty category.
    categories->removeIf([](const auto& entry) { return itemCount(entry.value()) == 0; });
    if (clientType != kIPhoneClient)
        return;

    // Collected apart, so the loop does not meet the categories it makes. A part may itself exceed
    // the limit: 150 titles starting with "A" stay together in one category.
    QVariantMap split;
    for (auto entry = categories->begin(); entry != categories->end();) {
        if (itemCount(entry.value()) <= kMaxItemsInPhoneCategory) {
            ++entry;
            continue;
        }
        const QVariantMap original = entry.value().toMap();
        for (const QVariant& item : original.value(kItems).toList()) {
            const QString letter = categoryTitleFromFirstLetterOfTitleInItemDictionary(item.toMap());
            const QString ID = original.value(QStringLiteral("ID")).toString() + letter;
            auto sub = split.find(ID);
            if (sub == split.end()) {
                // Starting from the original carries over its other keys, such as "sort". The
                // letter is added to ID and sort key: "s_tag_user" with "cccc" becomes
                // "s_tag_userA" with "ccccA", which keeps the parts in order between "cccc" and
                // "dddd".
                QVariantMap made = original;
                made.insert(kItems, QVariantList());
                made.insert(QStringLiteral("ID"), ID);
                made.insert(QStringLiteral("sortKey"), original.value(QStringLiteral("sortKey")).toString() + letter);
                made.insert(QStringLiteral("title"), letter);
                made.insert(QStringLiteral("indexTitle"), letter);
                sub = split.insert(ID, made);
            }
            // Neither pointer can be null: whatever is in split was made above as a map with an
            // items list.
            mutableValue<QVariantList>((*mutableValue<QVariantMap>(*sub))[kItems])->append(item);
        }
        // Erasing gives the next entry, so the loop must not step on by itself here.
        entry = categories->erase(entry);
    }
    categories->insert(split);
}

void organizeCategories(ZBServerReply& args)
{
    // Runs first, so the parts of a split category are sorted like the others. Without a
    // "clientType" the number is 0.
    removeShortCategoriesAndBreakUpLongCategories(args, args.value(QStringLiteral("clientType")).toInt());
    QVariantMap* categories = workingCategories(args);
    // With no category left, the reply keeps its empty "categoriesDict" and gets no
    // "categoriesList".
    if (!categories || categories->isEmpty())
        return;

    QList<QVariantMap> ordered;
    ordered.reserve(categories->size());
    for (QVariant& entry : *categories) {
        QVariantMap category = entry.toMap();
        if (!keepsOrder(category)) {
            QVariantList items = category.take(kItems).toList();
            // Stable, so items whose titles differ only in case stay in the order they were added.
            // Digits compare as characters: "file10" comes before "file2".
            std::stable_sort(items.begin(), items.end(), [](const QVariant& a, const QVariant& b) {
                return lessCaseInsensitive(a.toMap().value(QStringLiteral("title")).toString(),
                                           b.toMap().value(QStringLiteral("title")).toString());
            });
            category.insert(kItems, items);
        }
        ordered.append(std::move(category));
    }
    // The categories arrive in ID order, and the stable sort keeps it among equal keys: of the
    // "dddd" ones, "s_imageRating" precedes "s_imageSize" and "s_palette". The shorter "ddd" comes
    // before them all.
    std::stable_sort(ordered.begin(), ordered.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return lessCaseInsensitive(a.value(QStringLiteral("sortKey")).toString(),
                                   b.value(QStringLiteral("sortKey")).toString());
    });

    QVariantList list;
    QStringList indexTitles;
    int withIndexTitle = 0;
    for (QVariantMap& category : ordered) {
        const QVariant indexTitle = category.value(QStringLiteral("indexTitle"));
        withIndexTitle += indexTitle.isValid() ? 1 : 0;
        // A category without an index title adds an empty text, which keeps this list in step with
        // the categories. Only real titles are counted, so five of them among six categories stay
        // below kMinIndexTitles.
        indexTitles.append(indexTitle.toString());
        list.append(std::move(category));
    }
    // Ends the life of the map that categories points to; only the copies in list are used from
    // here on.
    args.remove(kCategoriesDict);
    args.insert(QStringLiteral("categoriesList"), list);
    if (withIndexTitle >= kMinIndexTitles)
        args.insert(QStringLiteral("categoriesListIndexTitles"), indexTitles);
}

QString locationDisplayName(const ZBSearchState& state)
{
    return ZBLocationItem(state.constraintFolders()).displayName();
}

} // namespace ZBServerReplies
