// The file-types list: the types chosen, then the types of the search one by one, or gathered under
// the client's file-type groups.

#include "server/ZBServerLists.h"

#include "engines/ZBBreloSearchEngine.h"
#include "filetypes/ZBFileType.h"
#include "filetypes/ZBFileTypeGroupManager.h"
#include "platform/types/UniformTypes.h"
#include "search/ZBFileTypeGroupSearch.h"
#include "server/ZBServer.h"
#include "server/ZBServerResults.h"

#include <QSet>
#include <QUrl>

namespace ZBServerLists {

using namespace ZBServerReplies;

namespace {

const QString kFileTypeID = QString::fromLatin1(kFileTypeCategory.ID);
const QString kSelectedFileTypesID = QString::fromLatin1(kSelectedFileTypesCategory.ID);
// The values of a group's expansion key: its types one by one, or the group as one item.
const QString kExpanded = QStringLiteral("x");
// The key has a third state, not set at all, which addGroupItem treats as a group not yet chosen.
const QString kCollapsed = QStringLiteral("c");

// A group may list a type with the tree prefix. The map of groups is keyed by the bare type,
// because that is what conformsTo is given; a type without the prefix comes back unchanged.
QString withoutTreePrefix(const QString& type)
{
    return type.startsWith(kUTITreePrefix) ? type.mid(kUTITreePrefix.size()) : type;
}

QString groupTitle(const ZBFileTypeGroup& group)
{
    return serverString(group.displayName());
}

// The last type of the group stands for all of them. The empty list has to be caught first, since
// last() may not be called on it.
QString groupImage(const ZBFileTypeGroup& group)
{
    const QStringList types = group.utiArray();
    return imageURLForUTI(types.isEmpty() ? QStringLiteral("public.data") : types.last());
}

// The open or closed state of a group travels in the link itself, as meta data of the search, and
// addGroupItem reads it back from there when the link is followed.
QString withExpansion(const ZBSearchStateRef& state, const ZBFileTypeGroup& group, const QString& value)
{
    return state->searchStateWithNewMetaData(value, group.expansionKeyForGroup())->urlFormattedQuery();
}

void fileTypesListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    setupStandardArgs(args, QStringLiteral("fileTypesList"), engine, clientType);
    args.insert(QStringLiteral("mainCategoryID"), kFileTypeID);
    addCategory(kFileTypeCategory, args);
}

// Works in two passes, groups first and then the types no listed group covers. If the types chosen
// are A, B and C and a group's removal leaves C, the group becomes one item linking to the search
// with C alone, and C then gets an item of its own.
void addSelectedFileTypesCategory(ZBServerReply& args, const ZBSearchState& state, int32_t clientType)
{
    const QStringList types = state.fileUTIs();
    if (types.isEmpty()) {
        args.insert(QStringLiteral("sectionSummary"), QString(QLatin1String("")));
        return;
    }
    addCategory(kSelectedFileTypesCategory, args);
    QStringList titles;
    QSet<QString> used;
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(clientType)) {
        const QStringList members = group->utiArray();
        // A group with no types is passed over without asking; one whose removal gives no value is
        // passed over as well.
        const std::optional<QStringList> remaining = members.isEmpty() ? std::nullopt
                                                                       : group->removeAllOurUTIsFromArray(types);
        if (!remaining)
            continue;
        const QString title = groupTitle(*group);
        const ZBSearchStateRef next = state.searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames(*remaining));
        // The link leads to the search without the group's types. The expansion value stands here
        // in the place where the lists below pass a count.
        addItem(args, title, next->urlFormattedQuery(), groupImage(*group), kExpanded, kSelectedFileTypesID, true);
        titles.append(title);
        // Only the second pass looks at this set. Groups are not held against each other, so two
        // groups sharing a type can both be listed.
        used.unite(QSet<QString>(members.begin(), members.end()));
    }
    for (const QString& type : types) {
        if (used.contains(type))
            continue;
        // A type that has no tag name appears neither as an item nor in the summary.
        const ZBTagNameRef tagName = ZBTagName::tagNameForUTITag(type);
        if (!tagName)
            continue;
        const QString title = tagName->displayName();
        addItem(args, title, state.searchStateByClearingUTITag(tagName)->urlFormattedQuery(), imageURLForUTI(type),
                kExpanded, kSelectedFileTypesID, true);
        titles.append(title);
    }
    args.insert(QStringLiteral("sectionSummary"), titles.join(QStringLiteral(", ")));
    args.insert(QStringLiteral("clearSection"), state.searchStateWithNewUTIs({})->urlFormattedQuery());
}

// Offers each enabled group without looking at the engine's tags, so the count is left blank. The
// link adds the group's search to the present one and marks the group collapsed, so that the next
// list can show it as one item.
void preferredFileTypes(ZBServerReply& args, const ZBSearchStateRef& state, int32_t clientType)
{
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(clientType)) {
        if (!group->isEnabled())
            continue;
        const ZBSearchStateRef withGroup = state->searchStateWithAND(*searchStateForFileTypeGroup(*group));
        addItem(args, groupTitle(*group), withExpansion(withGroup, *group, kCollapsed), groupImage(*group),
                QString(QLatin1String("")), kFileTypeID);
    }
}

// Each item is a switch: the link of a type already in the search takes it out, and that of
// another passes it alone as the new list of types.
void addUTIZBTags(const ZBTagList& tags, ZBServerReply& args, const ZBSearchStateRef& state)
{
    for (const ZBTag& tag : tags) {
        const ZBTagNameRef& tagName = tag.tagName();
        if (!tagName)
            continue;
        const bool inSearch = state->hasUTTag(tagName);
        const ZBSearchStateRef next =
            inSearch ? state->searchStateByClearingUTITag(tagName) : state->searchStateWithNewUTIs({tagName});
        const QString type = tagName->realUTI();
        addItem(args, tag.displayName(), next->urlFormattedQuery(),
                imageURLForUTI(type.isEmpty() ? QStringLiteral("public.data") : type), tag.numberOfOccurrencesString(),
                kFileTypeID, inSearch);
    }
}

// What the item does depends on the group's expansion value. Expanded lists its types one by one
// and leaves count unused; collapsed gives one item that mostly opens the group; with no value the
// link both chooses the group's types and expands it. The entry for other types is only ever
// opened, never put into the search, as its own type is the root that would match everything.
void addGroupItem(ZBServerReply& args, const ZBFileTypeGroupEntry& entry, const ZBSearchStateRef& state, int64_t count)
{
    const ZBFileTypeGroup& group = *entry.group;
    const QStringList members = group.utiArray();
    const QString expansion = state->metaDataItem(group.expansionKeyForGroup());
    if (expansion == kExpanded) {
        addUTIZBTags(entry.tags, args, state);
        return;
    }
    QString url;
    bool removes = false;
    if (expansion == kCollapsed) {
        // A group of exactly one plain type, say only "public.png", has nothing to open, so its
        // link takes the type out again. Two types, a type with the tree prefix or no types at all
        // lead to the expanding link; the size is tested before first(), which needs an element.
        if (entry.isOtherTypes || members.size() != 1 || members.first().startsWith(kUTITreePrefix)) {
            url = withExpansion(state, group, kExpanded);
        } else {
            url = state->searchStateByClearingUTITag(ZBTagName::tagNameForUTITag(members.first()))->urlFormattedQuery();
            removes = true;
        }
    } else if (entry.isOtherTypes) {
        url = withExpansion(state, group, kExpanded);
    } else {
        url = withExpansion(state->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames(members)), group, kExpanded);
    }
    addItem(args, groupTitle(group), url, groupImage(group), QString::number(count), kFileTypeID, removes);
}

void fileTypesInSearch(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchStateRef& state = engine.searchState();
    ZBFileTypeGroups groups = groupsAndTags(clientType);
    const std::shared_ptr<const ZBTagList> tags = engine.fileTypeTagsSorted(clientType);
    // With no enabled group there is nothing to gather under, and the types are listed flat.
    if (groups.order.empty()) {
        addUTIZBTags(*tags, args, state);
        return;
    }
    // Taken before the tags are placed, which works because the entries are shared pointers: tags
    // appended through the map below show up in these too.
    std::vector<ZBFileTypeGroupEntryRef> entries = groupsAndTagsArray(groups);
    // The types no group claims share one entry, made when the first of them turns up. It joins
    // the entries only after every tag is placed: its type is the root of all types, so every
    // later tag would fit it too.
    ZBFileTypeGroupEntryRef other;
    for (const ZBTag& tag : *tags) {
        if (addTagToGroups(tag, groups))
            continue;
        if (!other)
            other = otherGroup();
        other->tags.append(tag);
    }
    if (other)
        entries.push_back(other);
    for (const ZBFileTypeGroupEntryRef& entry : entries) {
        // Groups that received no tags, or only tags without occurrences, are left out here.
        const int64_t count = docCountForGroupDict(*entry);
        if (count > 0)
            addGroupItem(args, *entry, state, count);
    }
}

} // namespace

// Percent encoding keeps letters, digits and "-._~", so "public.png" gives
// "di/icon/ft/public.png", while a "/" within the type would become "%2F". The sizes and format
// that end an image path are not added here.
QString imageURLForUTI(const QString& type)
{
    return QStringLiteral("di/icon/ft/") + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

// Builds two views of the same entries: order keeps the manager's order, byType leads from each
// bare type to its group's entry. An enabled group without types is in order only.
ZBFileTypeGroups groupsAndTags(int32_t clientType)
{
    ZBFileTypeGroups groups;
    for (const ZBFileTypeGroupRef& group : ZBFileTypeGroupManager::instance().fileTypeGroupsArrayForType(clientType)) {
        if (!group->isEnabled())
            continue;
        auto entry = std::make_shared<ZBFileTypeGroupEntry>();
        entry->group = group;
        for (const QString& type : group->utiArray())
            groups.byType.insert(withoutTreePrefix(type), entry);
        groups.order.push_back(std::move(entry));
    }
    return groups;
}

// Walking the map would meet a group once for each of its types and in the map's order. Going
// through order instead, and using the map only as a filter, gives each group once in the
// manager's order and drops those no type leads to, which could never receive a tag.
std::vector<ZBFileTypeGroupEntryRef> groupsAndTagsArray(const ZBFileTypeGroups& groups)
{
    QSet<const ZBFileTypeGroupEntry*> mapped;
    for (const ZBFileTypeGroupEntryRef& entry : groups.byType)
        mapped.insert(entry.get());
    std::vector<ZBFileTypeGroupEntryRef> distinct;
    for (const ZBFileTypeGroupEntryRef& entry : groups.order) {
        if (mapped.contains(entry.get()))
            distinct.push_back(entry);
    }
    return distinct;
}

// The tag goes to every group it fits, so the counts of the groups may add up to more than the
// search holds. Within one group it is added once: a PNG tag conforms to both "public.image" and
// "public.png", and without the set a group listing both would count it twice. False, also for a
// tag without a type, sends it to the other types.
bool addTagToGroups(const ZBTag& tag, ZBFileTypeGroups& groups)
{
    const QString type = tag.tagName() ? tag.tagName()->realUTI() : QString();
    if (type.isEmpty())
        return false;
    QSet<const ZBFileTypeGroupEntry*> added;
    for (auto it = groups.byType.cbegin(); it != groups.byType.cend(); ++it) {
        ZBFileTypeGroupEntry* entry = it.value().get();
        if (added.contains(entry) || !UniformTypes::conformsTo(type, it.key()))
            continue;
        entry->tags.append(tag);
        added.insert(entry);
    }
    return !added.isEmpty();
}

int64_t docCountForGroupDict(const ZBFileTypeGroupEntry& entry)
{
    int64_t count = 0;
    for (const ZBTag& tag : entry.tags)
        count += tag.numberOfOccurrences();
    return count;
}

ZBFileTypeGroupEntryRef otherGroup()
{
    // Made once and never freed, like the groups of the manager.
    static const ZBFileTypeGroupRef* const group = [] {
        // The title is looked up on the first call and then kept for as long as the process runs.
        auto made = std::make_shared<ZBFileTypeGroup>(false, serverString(QStringLiteral("ZBGroupOtherTypes")), true);
        made->setUtiArray({QString(kUTITreePrefix) + QStringLiteral("public.item")});
        return new ZBFileTypeGroupRef(std::move(made));
    }();
    // The entry is new on each call although the group is shared: it collects the tags of one
    // list, which must not carry over into the next.
    auto entry = std::make_shared<ZBFileTypeGroupEntry>();
    entry->group = *group;
    entry->isOtherTypes = true;
    return entry;
}

// The header makes the category that the later items are filed under, and organizeCategories comes
// last, when all items are in. A folder listing offers the groups themselves; other results are
// counted by type.
void fileTypesList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType)
{
    fileTypesListHeader(args, engine, clientType);
    addSelectedFileTypesCategory(args, *engine.searchState(), clientType);
    if (engine.resultsAreFinderListing())
        preferredFileTypes(args, engine.searchState(), clientType);
    else
        fileTypesInSearch(args, engine, clientType);
    organizeCategories(args);
}

void fileTypesList(ZBServerReply& args)
{
    // Without an engine for the reply, no list is built.
    if (const auto engine = ZBServerResults::replyEngine(args))
        fileTypesList(args, *engine, ZBServer::clientType(args));
}

} // namespace ZBServerLists
