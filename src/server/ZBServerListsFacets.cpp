// The palette, size and rating lists.

#include "server/ZBServerLists.h"

#include "engines/ZBBreloSearchEngine.h"
#include "locations/ZBScopeTokens.h"
#include "server/ZBServer.h"
#include "server/ZBServerResults.h"

namespace ZBServerLists {

using namespace ZBServerReplies;

namespace {

// Each item below names its category by one of these ids, the same text that listHeader sends as
// "mainCategoryID".
const QString kPaletteID = QString::fromLatin1(kPaletteCategory.ID);
const QString kImageSizeID = QString::fromLatin1(kImageSizeCategory.ID);
const QString kImageRatingID = QString::fromLatin1(kImageRatingCategory.ID);
// What the client puts the colours it wants in place of.
const QString kColoursPlaceholder = QStringLiteral("xxxColorsxxx");
// The facet's count of documents: a number for the client, not a colour anyone can search for.
const QString kTotalDocsRow = QStringLiteral("totalDocs");

// The template of a count: none, all of the results, one, or some.
QString countStatus(const QString& base, int64_t count, int64_t resultCount, const QString& two)
{
    // The order of the tests settles the overlaps. A count of 1 out of 1 result takes "All" and
    // not "One", and 0 out of 0 takes "None". A count of 5 out of 40 adds no suffix, so the base
    // name is itself the template for "some".
    QString key = base;
    if (count < 1)
        key += QStringLiteral("None");
    else if (count == resultCount)
        key += QStringLiteral("All");
    else if (count == 1)
        key += QStringLiteral("One");
    // The template gets the count first and the caller's text second: the filter's name for a
    // size, the level for a rating.
    return serverTemplate(key, QString::number(count), two);
}

// The shared start of the three lists. The page name and the tab name are separate because they
// can differ: the size list is page "imageSize" under tab "sizeList", while the palette list uses
// one name for both.
void listHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType, const QString& pageName,
                const QString& tabName, const CategoryDefinition& definition)
{
    setupStandardArgs(args, pageName, engine, clientType);
    args.insert(QStringLiteral("tabName"), tabName);
    args.insert(QStringLiteral("mainCategoryID"), QString::fromLatin1(definition.ID));
    addCategory(definition, args);
}

void paletteListHeader(ZBServerReply& args, const ZBBreloSearchEngine& engine, int32_t clientType)
{
    // The reference does not keep the state alive; it relies on the engine holding the same state
    // until the function returns.
    const ZBSearchState& state = *engine.searchState();
    listHeader(args, engine, clientType, QStringLiteral("paletteList"), QStringLiteral("paletteList"), kPaletteCategory);
    // The placeholder is added just as a real colour code would be, so the url has it where a code
    // belongs and the client can fill it in without asking again.
    args.insert(QStringLiteral("colorMatchFromCurrentURL"),
                state.searchStateByAddingColour(kColoursPlaceholder)->urlFormattedQuery());
    // Starts from a blank state, so nothing of the present search carries over: just the colour
    // and the ZBPrefLoc folder constraint.
    args.insert(QStringLiteral("colorMatchAllDocsURL"), ZBSearchState::blankSearchState()
                                                            ->searchStateByAddingColour(kColoursPlaceholder)
                                                            ->searchStateWithNewContstraintFolders({ZBPrefLoc})
                                                            ->urlFormattedQuery());
    // Here the rest of the search is kept and the genius palettes are dropped before the colour
    // goes in.
    args.insert(QStringLiteral("colorMatchFromCurrentURLGenius"), state.searchStateByRemovingGeniusColourPalettes()
                                                                      ->searchStateByAddingColour(kColoursPlaceholder)
                                                                      ->urlFormattedQuery());
    // Both arguments are left out when no colour is set, so their absence tells the client there
    // is nothing to clear.
    if (state.hasSearchColoursSet()) {
        args.insert(QStringLiteral("clearSection"), state.searchStateWithColours({})->urlFormattedQuery());
        args.insert(QStringLiteral("sectionSummary"), serverString(QStringLiteral("ZBSectionSummary_ColoursSet")));
    }
}

} // namespace

void paletteList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchState& state = *engine.searchState();
    // The shared pointer keeps this array of rows alive for the whole loop.
    const std::shared_ptr<const ZBPaletteCountList> rows = engine.paletteArray();
    paletteListHeader(args, engine, clientType);

    // A match against an entire palette is not one of the colour rows, so it gets an item of its
    // own, already marked as part of the search. The same url also travels as a plain argument.
    if (!state.entirePaletteToMatch().isNull()) {
        const QString url = state.searchStateByRemovingGeniusColourPalettes()->urlFormattedQuery();
        args.insert(QStringLiteral("removeGeniusSearch"), url);
        addItem(args, QStringLiteral("removeGeniusSearch"), url, QString(), QString(QLatin1String("")), kPaletteID, true);
    }
    for (const QStringList& row : *rows) {
        // A row is a code followed by its count as text; a shorter one is skipped because both are
        // read below.
        if (row.size() < 2)
            continue;
        const QString& code = row[0];
        const bool inSearch = state.hasSearchColor(code);
        // The count of documents travels as a row like the colours, but is no colour: as a code it
        // would read as a whole palette and turn the search into a similar-colour search. Its click
        // leaves the search as it is. ("alpha" is a real code: images with transparency.)
        ZBSearchStateRef next = state.searchStateByAddingColour(code);
        // Being in the search is tested first, so a set colour always gets the url that clears it.
        // Any code that meets neither test keeps the adding state made above.
        if (inSearch)
            next = state.searchStateByClearingColour(code);
        else if (code == kTotalDocsRow)
            next = engine.searchState();
        addItem(args, code, next->urlFormattedQuery(), QString(), row[1], kPaletteID, inSearch);
    }
    organizeCategories(args);
}

void sizeList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchState& state = *engine.searchState();
    listHeader(args, engine, clientType, QStringLiteral("imageSize"), QStringLiteral("sizeList"), kImageSizeCategory);

    // The two lists run in parallel: counts[i] belongs to filters[i].
    const QList<ZBSizeFilter> filters = engine.sizeFilters();
    const QList<int32_t> counts = engine.sizeFilterResults();
    const int64_t resultCount = engine.resultCount();
    // Stops at the shorter list, so filters whose counts are not there yet are left out: 8 filters
    // with 5 counts give 5 items, and no counts give none.
    for (qsizetype i = 0; i < std::min(filters.size(), counts.size()); ++i) {
        const ZBSizeFilter& filter = filters[i];
        const QString& code = filter.codeString();
        // The code string is what the state stores and compares; the filter's name is only for
        // display.
        const bool inSearch = state.hasSizeOrShape(code);
        const ZBSearchStateRef next =
            inSearch ? state.searchStateByClearingSizeOrShape(code) : state.searchStateByAddingSizeOrShape(code);
        const QString base = filter.isAspectRatioFilter() ? QStringLiteral("VKStatusAspectTemplate")
                                                          : QStringLiteral("VKStatusSizeTemplate");
        // The last argument is the status text. A filter that matches all of the results, say 40
        // of 40, gets the "All" form of its template.
        addItem(args, filter.filterName(), next->urlFormattedQuery(), QString(), QString::number(counts[i]),
                kImageSizeID, inSearch, countStatus(base, counts[i], resultCount, filter.filterName()));
    }
    organizeCategories(args);

    // The summary comes from the state and not from the loop above, so a filter in the search is
    // named even when the engine gave no count for it.
    QStringList summary;
    for (const QString& code : state.sizeAndShapeFilters())
        summary.append(ZBSizeFilter::displayString(code, true));
    // Sent even when empty, unlike "clearSection", which needs at least one filter to clear.
    args.insert(QStringLiteral("sectionSummary"), summary.join(QStringLiteral(", ")));
    if (!summary.isEmpty())
        args.insert(QStringLiteral("clearSection"), state.searchStateWithSizeAndShapeFilters({})->urlFormattedQuery());
}

void ratingList(ZBServerReply& args, ZBBreloSearchEngine& engine, int32_t clientType)
{
    const ZBSearchState& state = *engine.searchState();
    listHeader(args, engine, clientType, QStringLiteral("imageRating"), QStringLiteral("ratingList"),
               kImageRatingCategory);

    const QString rating = state.ratingString();
    const int64_t resultCount = engine.resultCount();
    // Level 0 gets no item and the number of levels is itself excluded: 6 levels would give items
    // for 1 to 5.
    for (int32_t level = 1; level < ZBBreloSearchEngine::numRatingLevels(); ++level) {
        const QString condition = QStringLiteral(">=") + QString::number(level);
        const int32_t count = engine.numberOfDocsRatedOrHigher(level);
        // The whole condition is compared as text, so at most one level is marked. With ">=3" set,
        // level 3 is marked and levels 2 and 4 are not.
        const bool inSearch = rating == condition;
        // The state takes one rating, so a click replaces it: with ">=3" set, level 4 gives ">=4",
        // and level 3 passes a null string to take the rating away.
        const ZBSearchStateRef next = state.searchStateWithNewRating(inSearch ? QString() : condition);
        // The title is the star character repeated, so level 3 shows three stars.
        addItem(args, QString(level, QChar(0x2605)), next->urlFormattedQuery(), QString(), QString::number(count),
                kImageRatingID, inSearch,
                countStatus(QStringLiteral("VKRatingsTemplate"), count, resultCount, QString::number(level)));
    }
    organizeCategories(args);

    // Tests the state's own text, so a rating that equals none of the conditions above is still
    // shown and can still be cleared.
    if (!rating.isEmpty()) {
        args.insert(QStringLiteral("sectionSummary"), rating);
        args.insert(QStringLiteral("clearSection"), state.searchStateWithNewRating(QString())->urlFormattedQuery());
    }
}

void paletteList(ZBServerReply& args)
{
    // Without an engine nothing of the list is added to the reply here.
    if (const auto engine = ZBServerResults::replyEngine(args))
        paletteList(args, *engine, ZBServer::clientType(args));
}

void sizeList(ZBServerReply& args)
{
    if (const auto engine = ZBServerResults::replyEngine(args))
        sizeList(args, *engine, ZBServer::clientType(args));
}

void ratingList(ZBServerReply& args)
{
    if (const auto engine = ZBServerResults::replyEngine(args))
        ratingList(args, *engine, ZBServer::clientType(args));
}

} // namespace ZBServerLists
