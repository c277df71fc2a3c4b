/*
 * Turns a search state into the text of a metadata query and the folders to run it in.
 * mdQueryString gathers clauses for the criteria and joins them with AND; the folder methods
 * choose the scope and prune folders that another one covers. The constraint folders do not appear
 * in the query text, so text and scope have to be used together.
 */
#include "search/ZBSearchState.h"

#include "locations/ZBScopeTokens.h"
#include "locations/ZBSearchFolders.h"
#include "platform/paths/PathNames.h"
#include "search/ZBPredicateBuilder.h"
#include "search/ZBSearchStateKeys.h"

#include <QFileInfo>

namespace {

const QString kAnd = QStringLiteral(" && ");

// The joiner has to suit the operator: a wanted tag may sit in either source (== with ||), an
// excluded one must be missing from both (!= with &&). With both sources off the result is "()",
// so mdQueryString asks for tag clauses only when one is on.
QString tagClause(const QString& tag, bool user, bool keywords, const QString& op, const QString& joiner)
{
    const QString value = ZBPredicateBuilder::quoted(tag);
    QStringList parts;
    if (user)
        parts.append(QStringLiteral("(kXVUserTags %1 %2cd)").arg(op, value));
    if (keywords)
        parts.append(QStringLiteral("(kMDItemKeywords %1 %2cd)").arg(op, value));
    return u'(' + parts.join(joiner) + u')';
}

} // namespace

QString ZBSearchState::tagSearch(const QString& tag) const
{
    return tagClause(tag, searchUserTags(), searchReadOnlyKeywords(), QStringLiteral("=="), QStringLiteral(" || "));
}

QString ZBSearchState::excludeTagSearch(const QString& tag) const
{
    return tagClause(tag, searchUserTags(), searchReadOnlyKeywords(), QStringLiteral("!="), kAnd);
}

QString ZBSearchState::colourSearch(const QString& code)
{
    if (code == u"alpha")
        return QStringLiteral("(kNembicPalette == \"a*\")");
    // The quote marks are stripped so that the code can sit inside a longer pattern: red gives
    // "*.red.*". The dots keep a code from matching part of a longer one.
    return QStringLiteral("(kNembicPalette == \"*.%1.*\")").arg(ZBPredicateBuilder::quoted(code).mid(1).chopped(1));
}

QString ZBSearchState::mdQueryString() const
{
    QString text = searchString();
    // These searches go to the index only if they have text; without it the null string says that
    // there is no query.
    if ((isFileListSearch() || isFinderListing() || !goodEnoughToPerformSearch()) && text.isEmpty())
        return QString();

    QStringList clauses;
    if (text.startsWith(QLatin1String("mdq:"))) {
        // The user's own query text, passed on as typed: it may not parse, and then the index
        // refuses the whole query.
        const QString raw = text.mid(4);
        // Cleared so that the builder below does not search for the raw query as words; the other
        // criteria still apply.
        text.clear();
        if (!raw.isEmpty())
            clauses.append(u'(' + raw + u')');
    }
    clauses.append(ZBPredicateBuilder::mdQueryFromSearch(fileUTIs(), text, searchContents(), true, searchMetaData(),
                                                         searchFileNames(), daysBeforeNowStart(), daysBeforeNowEnd()));

    const bool countsTags = searchUserTags() || searchReadOnlyKeywords();
    const QStringList tags = searchTags();
    if (isShowingTaggedDocuments() && tags.isEmpty()) {
        clauses.append(searchReadOnlyKeywords() ? QStringLiteral("((kXVUserTags == *) || (kMDItemKeywords == *))")
                                                : QStringLiteral("(kXVUserTags == *)"));
    }
    if (countsTags) {
        for (const QString& tag : tags)
            clauses.append(tagSearch(tag));
        for (const QString& tag : excludeTags())
            clauses.append(excludeTagSearch(tag));
    }
    for (const ZBTagNameRef& type : treedFileTypeNamesExclude())
        clauses.append(ZBPredicateBuilder::mdSearchExcludingUTI(type->keyNameActivePart(), true));
    for (const ZBTagNameRef& type : equalToFileTypeNamesExclude())
        clauses.append(ZBPredicateBuilder::mdSearchExcludingUTI(type->keyNameActivePart(), false));
    for (const QString& code : colours()) {
        if (!code.isEmpty() && code.size() <= 5)
            clauses.append(colourSearch(code));
    }
    if (_searchState.contains(SaveStateKey_RatingSearch))
        clauses.append(ZBPredicateBuilder::ratingSearch(ratingString()));
    if (!searchShouldShowDocsEveryWhere())
        clauses.append(QStringLiteral("(kMDItemSupportFileType != MDSystemFile)"));

    const QString query = ZBPredicateBuilder::mdCombineSearches(clauses, kAnd);
    // Null rather than merely empty, to give the same answer as the early return.
    return query.isEmpty() ? QString() : query;
}

QStringList ZBSearchState::searchFoldersToUseForMDQuery() const
{
    // The index is asked about the parent folders, so it can return neighbours of the listed
    // files; passesFileList can tell those apart.
    if (isFileListSearch())
        return reduceScopeOfFilesToParentFolders(fileListSearch());
    return constraintFolders();
}

QStringList ZBSearchState::searchFoldersWhereSpotlightWorks() const
{
    QStringList scope = searchFoldersToUseForMDQuery();
    // One such constant replaces the whole scope, including any folders named beside it.
    if (scope.contains(ZBQueryScopeEverywhere) || scope.contains(kMDQueryScopeComputer) ||
        scope.contains(kMDQueryScopeNetwork))
        scope = {ZBPrefLoc};
    const QStringList unavailable = ZBSearchFolders::instance().spotlightNotAvaialableVolumeList();
    if (unavailable.isEmpty())
        return scope;
    QStringList kept;
    for (const QString& folder : scope) {
        if (!ZBSearchFolders::pathInFolderArray(unavailable, folder))
            kept.append(folder);
    }
    return kept;
}

QStringList ZBSearchState::defaultScope()
{
    return {ZBSearchFolders::instance().homeFolder()};
}

QStringList ZBSearchState::reduceScopeOfFilesToParentFolders(const QStringList& files)
{
    QStringList parents;
    for (const QString& file : files) {
        const QString parent = PathNames::parentOf(file);
        if (!parents.contains(parent))
            parents.append(parent);
    }
    // For example, /a/x.jpg and /a/b/y.jpg give /a and /a/b, which reduce to /a alone.
    return reduceScopeActualPaths(parents);
}

bool ZBSearchState::pathUnderSomePathInFolderArray(const QString& path, const QStringList& folderArray)
{
    for (const QString& folder : folderArray) {
        if (folder == u"/") {
            if (path.size() > 1 && path.startsWith(u'/') && !ZBSearchFolders::instance().isOnOtherVolume(path))
                return true;
            continue;
        }
        const QString withSlash = folder.endsWith(u'/') ? folder : folder + u'/';
        // Strictly below: a path is not under itself, which lets reduceScopeActualPaths test each
        // path against the very list that holds it.
        if (withSlash.size() < path.size() && path.startsWith(withSlash))
            return true;
    }
    return false;
}

QStringList ZBSearchState::reduceScopeActualPaths(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths) {
        // Tested against the full list, so order does not matter: /a/b is dropped whether /a comes
        // before or after it. Equal entries both stay, since neither lies below the other.
        if (QFileInfo::exists(path) && !pathUnderSomePathInFolderArray(path, paths))
            kept.append(path);
    }
    return kept;
}
