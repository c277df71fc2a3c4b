// The texts that describe a search: the browser's status line, the line other clients show, and
// the "Current search:" category of disabled items.

#include "server/ZBServerReplies.h"

#include "images/ZBSizeFilter.h"
#include "platform/paths/StandardFolders.h"
#include "search/ZBLocationItem.h"

namespace ZBServerReplies {

namespace {

const QString kDisabled = QStringLiteral("disabled");
const QString kNone = QStringLiteral("none");
// The items added below carry this ID, the same one that addSearchState puts on the category,
// which is what ties them to it.
const QString kSummaryID = QString::fromLatin1(kSearchSummaryCategory.ID);

// Shared by the summary items and searchStateDescription, so both name the same types in the same
// order. voskSearchStateDescription reads the tags itself because it needs the UTI of the first.
QStringList fileTypeNames(const ZBSearchState& state)
{
    QStringList names;
    for (const ZBTagNameRef& tag : state.explicitFileUTITags())
        names.append(tag->displayName());
    return names;
}

QStringList sizeTexts(const ZBSearchState& state)
{
    QStringList texts;
    for (const QString& code : state.sizeAndShapeFilters())
        texts.append(ZBSizeFilter::displayString(code, false));
    return texts;
}

void addTaggedInfo(ZBServerReply& args, const ZBSearchState& state)
{
    if (state.isShowingTaggedDocuments())
        addItem(args, QStringLiteral("User Tagged Documents Only"), kDisabled, QString(), kNone, kSummaryID);
}

// A search for cat gives Index: "cat" when contents are searched and File name: "cat" otherwise.
// An empty search string adds no item.
void addSpotlightSearchInfo(ZBServerReply& args, const ZBSearchState& state)
{
    const QString text = state.searchString();
    if (text.isEmpty())
        return;
    const QString where = state.searchContents() ? QStringLiteral("Index: ") : QStringLiteral("File name: ");
    addItem(args, where + u'"' + text + u'"', kDisabled, QStringLiteral("images/search.png"), QString(), kSummaryID);
}

void addDateInfo(ZBServerReply& args, const ZBSearchState& state, const QDateTime& now)
{
    if (!state.searchHasDateRange())
        return;
    // This title stands for a date range that has an end. Only a range still open at its end is
    // counted in days below.
    QString title = QStringLiteral("Yesterday");
    if (!state.endDate(now)) {
        const std::optional<QDateTime> start = state.startDate(now);
        const double seconds = start ? double(start->msecsTo(now)) / 1000.0 : 0.0;
        // Adding 0.4 before the cut to a whole number rounds up from six tenths of a day: 6.6 days
        // become 7.0 and show as 7, while 6.5 become 6.9 and show as 6. A span a little short of
        // whole days, such as 6.96, therefore still reads as 7.
        title = QStringLiteral("Last %1 Days").arg(qint64(seconds / 86400.0 + 0.4));
    }
    addItem(args, title, kDisabled, QString(), kNone, kSummaryID);
}

// The one summary item added for every search, since a search has a location even when nothing
// else narrows it.
void addWhereInfo(ZBServerReply& args, const ZBSearchState& state)
{
    const ZBLocationItem location(state.constraintFolders());
    QString where = location.displayName();
    const QStringList& raw = location.rawPaths();
    // A single absolute path is shown as the path itself. Several folders, or a raw value that is
    // no path, keep the location's display name.
    if (raw.size() == 1 && raw.first().startsWith(u'/')) {
        where = raw.first();
        // The limit counts UTF-16 units: a path of 25 stays whole, and /Users/me/Pictures/Holidays
        // with 27 is abbreviated.
        if (where.size() > 25)
            where = StandardFolders::abbreviateWithTilde(where);
    }
    addItem(args, QStringLiteral("Where: ") + where, kDisabled, QString(), kNone, kSummaryID);
}

void addFileTypeInfo(ZBServerReply& args, const ZBSearchState& state)
{
    for (const QString& name : fileTypeNames(state))
        addItem(args, QStringLiteral("File Type: ") + name, kDisabled, QString(), kNone, kSummaryID);
}

void addTagInfo(ZBServerReply& args, const ZBSearchState& state)
{
    for (const QString& tag : state.searchTags())
        addItem(args, QStringLiteral("tag: ") + tag, kDisabled, QString(), kNone, kSummaryID);
}

} // namespace

// Builds the optional parts first and puts the location in front at the end. The parts are
// appended with nothing between them, so any spacing has to come from the templates.
QString voskSearchStateDescription(const ZBSearchState& state)
{
    QString parts;
    const ZBTagNameList types = state.explicitFileUTITags();
    // Only the first type decides and is named: when it is public.image the whole part is left
    // out, even if other types follow.
    if (!types.isEmpty() && types.first()->realUTI() != QLatin1String("public.image"))
        parts += serverTemplate(QStringLiteral("ZBStatusPromptFileTypes"), types.first()->displayName());
    const QStringList tags = state.searchTags();
    if (!tags.isEmpty())
        parts += serverTemplate(QStringLiteral("ZBStatusPromptUserTags"), tags.join(QStringLiteral(", ")));
    const QString text = state.searchString();
    if (!text.isEmpty())
        parts += serverTemplate(QStringLiteral("ZBStatusPromptSearchString"), text);
    if (state.hasSearchColoursSet()) {
        // A palette to match as a whole takes precedence over the number of single colours. The
        // chosen text is then itself the value of the ZBStatusPromptColours template.
        const QString colours = !state.entirePaletteToMatch().isNull()
            ? serverString(QStringLiteral("ZBStatusPromptColoursGenius"))
            : serverTemplate(QStringLiteral("ZBStatusPromptColoursPalette"), QString::number(state.colours().size()));
        parts += serverTemplate(QStringLiteral("ZBStatusPromptColours"), colours);
    }
    const QStringList sizes = sizeTexts(state);
    if (!sizes.isEmpty())
        parts += serverTemplate(QStringLiteral("ZBStatusPromptSize"), sizes.join(QStringLiteral(", ")));
    const QString rating = state.ratingString();
    if (!rating.isEmpty())
        parts += serverTemplate(QStringLiteral("ZBStatusPromptRating"), rating);

    const QString where = locationDisplayName(state);
    // The colon appears only when a part follows it; a search with no parts is described by its
    // location alone.
    return parts.isEmpty() ? where : where + u':' + parts;
}

// The type and tag texts are templates like every other description part: their values go in
// at "%1" rather than after the template's own text.
QString searchStateDescription(const ZBSearchState& state)
{
    // Unlike voskSearchStateDescription, this starts with the location, names every explicit type,
    // public.image included, and leaves out colours, sizes and rating.
    QString description = QStringLiteral("Source item here ") + serverString(QStringLiteral("ZBCrumbTrailIn")) + u' ' +
        locationDisplayName(state);
    const QStringList types = fileTypeNames(state);
    if (!types.isEmpty())
        description += QStringLiteral("   ") +
            serverTemplate(QStringLiteral("ZBStatusPromptFileTypes"), types.join(QStringLiteral(", ")));
    const QStringList tags = state.searchTags();
    if (!tags.isEmpty())
        description += QStringLiteral("   ") +
            serverTemplate(QStringLiteral("ZBStatusPromptUserTags"), tags.join(QStringLiteral(", ")));
    const QString text = state.searchString();
    if (!text.isEmpty())
        description += QStringLiteral("   With text:") + text;
    return description;
}

// The caller passes the time in, so the end and the start of a date range are worked out against
// the same moment.
void addSearchState(ZBServerReply& args, const ZBSearchState& state, const QDateTime& now)
{
    addCategory(kSearchSummaryCategory, args);
    addTaggedInfo(args, state);
    addSpotlightSearchInfo(args, state);
    addDateInfo(args, state, now);
    addWhereInfo(args, state);
    addFileTypeInfo(args, state);
    addTagInfo(args, state);
}

} // namespace ZBServerReplies
