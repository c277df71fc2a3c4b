// The tags list and the keyword-search list.

#include "server/ZBServerLists.h"

#include "engines/ZBBreloSearchEngine.h"
#include "platform/defaults/UserDefaults.h"
#include "server/ZBServer.h"
#include "server/ZBServerQuery.h"
#include "server/ZBServerResults.h"

#include <algorithm>

namespace ZBServerLists {

using namespace ZBServerReplies;

namespace {

const QString kUserTagID = QString::fromLatin1(kUserTagCategory.ID);
const QString kSelectedTagsID = QString::fromLatin1(kSelectedTagsCategory.ID);
// What the client puts the typed text in place of.
const QString kSearchStringPlaceholder = QStringLiteral("xxxSearchStringxxx");

QString tagStateURL(const ZBSearchStateRef& state)
{
    return state->urlFormattedQuery();
}

void tagsListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    setupStandardArgs(args, QStringLiteral("tagsList"), engine, clientType);
    args.insert(QStringLiteral("mainCategoryID"), kUserTagID);
    addCategory(kUserTagCategory, args);
}

void addSelectedTagsCategory(ZBServerReply& args, const ZBSearchState& state)
{
    // With no tags in the search the reply gets an empty summary, and neither the category nor
    // "clearSection".
    const QStringList tags = state.searchTags();
    if (tags.isEmpty()) {
        args.insert(QStringLiteral("sectionSummary"), QString(QLatin1String("")));
        return;
    }
    addCategory(kSelectedTagsCategory, args);
    for (const QString& tag : tags) {
        // The url holds the tags that stay, so clicking takes this one away: with a, b and c
        // selected, the item for b leads to a and c. removeAll also drops a repeated name.
        QStringList others = tags;
        others.removeAll(tag);
        // The place of the count holds an "x" here, as these items stand for tags already chosen.
        addItem(args, tag, tagStateURL(state.searchStateWithNewTags(others)), QStringLiteral("images/tag.png"),
                QStringLiteral("x"), kSelectedTagsID, true);
    }
    args.insert(QStringLiteral("sectionSummary"), tags.join(QStringLiteral(", ")));
    // An empty tag list clears all the tags at once, where each item above removes one.
    args.insert(QStringLiteral("clearSection"), tagStateURL(state.searchStateWithNewTags({})));
}

void addAllTaggedFilesItem(ZBServerReply& args, const ZBSearchState& state)
{
    const QString title = QStringLiteral(" tagged ");
    // A fixed text and not a count of the tagged files; nothing is counted for this item.
    const QString count = QStringLiteral("1");
    // The item is a switch. While the search shows tagged files its url turns that off and it is
    // marked as part of the search; otherwise its url turns it on.
    if (state.isShowingTaggedDocuments()) {
        addItem(args, title, tagStateURL(state.searchStateWithNewTaggedFiles(false)), QString(), count, kUserTagID,
                true, serverString(QStringLiteral("ZBStatus_ClearShowTagged")));
        return;
    }
    // The wording follows the state: when read-only keywords are searched as well, the text speaks
    // of keyworded files too.
    const QString status = state.searchReadOnlyKeywords()
                               ? serverString(QStringLiteral("ZBStatus_ShowTaggedAndKeywordedFilesOnly"))
                               : serverString(QStringLiteral("ZBStatus_ShowTaggedFilesOnly"));
    addItem(args, title, tagStateURL(state.searchStateWithNewTaggedFiles(true)), QString(), count, kUserTagID, false,
            status);
}

// Null for no filter: absent, empty or the client's unfilled placeholder.
QString tagFilter(const QString& filter)
{
    if (filter.isEmpty() || ZBServerQuery::isUnfilledPlaceholder(QStringLiteral("filter"), filter))
        return QString();
    // Lower-cased once here, so passesSearch gets the same lower-case text for each tag.
    return filter.toLower();
}

void addSearchCategory(ZBServerReply& args, const CategoryDefinition& definition, bool searchCell)
{
    // Works on a copy made from the definition, so the extra keys stay in this reply.
    ZBReplyCategory made = category(definition);
    if (searchCell)
        made.insert(QStringLiteral("cellID"), QStringLiteral("search"));
    // Put in up front so that a category to which spotlightList adds no items, as with the two
    // recent ones, still starts with a list.
    made.insert(QStringLiteral("items"), QVariantList());
    addCategory(made, args);
}

} // namespace

qint64 tagsLimit(const ZBSearchState& state)
{
    qint64 limit = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZBMaximumNumberOfTags"));
    // A stored 0 or 5 becomes 20 and 5000 becomes 1000. These bounds hold for the user default
    // alone: the client's number below replaces the result and may be under 20 or over 1000.
    limit = std::clamp(limit, kMinTagsLimit, kMaxTagsLimit);
    const QString client = state.metaDataItem(QStringLiteral("m_numU"));
    // Null means the state holds no such item. An empty value is not null and goes on to be read
    // as 0.
    if (client.isNull())
        return limit;
    // Read as a whole number the way the client wrote it; anything else counts as 0.
    const qint64 asked = client.trimmed().toLongLong();
    // "250" gives 250, while "-1" and "5000" both give 3000. A 0 is kept, and the loop in tagsList
    // then stops before its first tag.
    return asked < 0 || asked > kMaxClientTagsLimit ? kMaxClientTagsLimit : asked;
}

void tagsList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType, const QString& filterArg)
{
    const ZBSearchState& state = *engine.searchState();
    // Whether the search is done is read before its tags: read after, a search finishing between
    // the two reads was answered as done with the tags of its unfinished results (none, at first),
    // and a client stops asking once it is done.
    tagsListHeader(args, engine, clientType);
    // The shared pointer keeps this one list for both the total and the loop, so the two agree
    // even if the engine makes a new list meanwhile.
    const std::shared_ptr<const ZBTagList> tags = engine.zenTagsSorted();
    // The total is taken before the filter and the limit, so it can be larger than the number of
    // items listed.
    args.insert(QStringLiteral("totalTags"), QString::number(tags->size()));
    addSelectedTagsCategory(args, state);

    const qint64 limit = tagsLimit(state);
    const QString filter = tagFilter(filterArg);
    // Offered only while no tag is selected. It is added outside the loop and so takes no place
    // from the limit.
    if (state.searchTags().isEmpty())
        addAllTaggedFilesItem(args, state);

    // Counts the tags that got past the name and filter tests, so skipped tags use up no places.
    // With a limit of 20 the twentieth such tag ends the loop and 19 are listed.
    qint64 count = 0;
    for (const ZBTag& tag : *tags) {
        const ZBTagNameRef& tagName = tag.tagName();
        if (!tagName)
            continue;
        const QString name = tag.displayName();
        const bool inSearch = state.hasSearchTag(name);
        // A tag already in the search is kept whatever the filter says, so typing does not hide
        // it; the limit still applies to it.
        if (!filter.isNull() && !inSearch && !tagName->passesSearch(filter))
            continue;
        // One fewer than the limit is listed: the count reaches it before the last would be added.
        if (++count >= limit)
            break;
        // The state finds its tags by display name, so the same name must be used for the test,
        // for clearing and for adding.
        const ZBSearchStateRef next = inSearch ? state.searchStateByClearingTag(name) : state.searchStateByAddingTag(name);
        addItem(args, name, tagStateURL(next), QString(), tag.numberOfOccurrencesString(), kUserTagID, inSearch);
    }
    organizeCategories(args);
}

void spotlightList(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchState& state = *engine.searchState();
    setupStandardArgs(args, QStringLiteral("spotlightList"), engine, clientType);
    args.insert(QStringLiteral("tabName"), QStringLiteral("resultsList"));
    // The search with its text taken out and the rest of the state left as it was.
    args.insert(QStringLiteral("noSearchStringURL"),
                state.searchStateWithNewSearchString(QString(), false, false, false)->urlFormattedQuery());
    args.insert(QStringLiteral("mainCategoryID"), QString::fromLatin1(kSpotlightCategory.ID));
    // The two categories marked as search cells are the ones that get an item below; each is
    // followed by its recent counterpart.
    addSearchCategory(args, kSpotlightCategory, true);
    addSearchCategory(args, kRecentCategory, false);
    addSearchCategory(args, kFileNameCategory, true);
    addSearchCategory(args, kRecentFileNameCategory, false);

    const QString text = state.searchString();
    // The state has a single search text, and searchContents says which of the two fields it
    // belongs to. If it is true and the text is "invoice", the first field shows "invoice" and the
    // file name field is empty.
    const QString spotlightText = state.searchContents() ? text : QString(QLatin1String(""));
    const QString fileNameText = state.searchContents() ? QString(QLatin1String("")) : text;
    const QString noImage(QLatin1String(""));
    // The title carries the text now in the field and the place of the count carries the prompt.
    // The url holds the placeholder, so the client can make the url of any typed text itself.
    addItem(args, spotlightText,
            state.searchStateWithNewSearchString(kSearchStringPlaceholder, true, true, true)->urlFormattedQuery(),
            noImage, serverString(QStringLiteral("ZBSpotlightSearchPlaceholder")),
            QString::fromLatin1(kSpotlightCategory.ID));
    // The same template for file names; it differs in the first two flags, which are false here.
    addItem(args, fileNameText,
            state.searchStateWithNewSearchString(kSearchStringPlaceholder, false, false, true)->urlFormattedQuery(),
            noImage, serverString(QStringLiteral("ZBFilenameSearchPlaceholder")),
            QString::fromLatin1(kFileNameCategory.ID));
    // No searches are kept between sessions, so there are no recent ones to offer: the recent
    // categories stay empty rather than offer words the user never typed.
    organizeCategories(args);
}

void tagsList(ZBServerReply& args)
{
    // The filter is taken from the query text of the request; tagFilter later turns an empty or
    // unfilled one into null.
    const QString filter = ZBServer::valueForArg(QStringLiteral("filter"), args.value(QStringLiteral("query")).toString());
    if (const auto engine = ZBServerResults::replyEngine(args))
        tagsList(args, *engine, ZBServer::clientType(args), filter);
}

void spotlightList(ZBServerReply& args)
{
    if (const auto engine = ZBServerResults::replyEngine(args))
        spotlightList(args, *engine, ZBServer::clientType(args));
}

} // namespace ZBServerLists
