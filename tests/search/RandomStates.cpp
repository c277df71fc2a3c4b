/*
 * A random state grows from a blank one: each field is set with its own chance, and each call's
 * result replaces the state before it. All draws come from the one generator the object holds, so
 * in a given build a seed repeats the same sequence of states. Adding, removing or moving a draw
 * changes everything generated after it.
 */
#include "RandomStates.h"

QString RandomStates::text()
{
    // One to three pieces are joined without a separator, so special characters end up right
    // beside each other or inside words. Both spellings of the accented word are present, composed
    // and decomposed.
    static const QStringList pieces{"beach", "Beach", "a,b", "\"", "&", "=", "%", "%20", " ", "caf\u00e9", "cafe\u0301",
                                    "\u65e5\u672c", "\\", "*", "ThisWILL_Be_aComma00987", "Value_Delimiter0987", "x",
                                    "tag:", "(", ")", "||", "\U0001F600"};
    QString out;
    const int n = 1 + below(3);
    for (int i = 0; i < n; ++i)
        out += pieces.at(below(int(pieces.size())));
    return out;
}

// The list is never empty, and most must be at least 1 because below() needs a non-empty range.
// Entries are drawn independently, so duplicates can occur.
QStringList RandomStates::texts(int most)
{
    QStringList out;
    const int n = 1 + below(most);
    for (int i = 0; i < n; ++i)
        out.append(text());
    return out;
}

ZBSearchStateRef RandomStates::next()
{
    ZBSearchStateRef s = ZBSearchState::blankSearchState();
    if (chance(50))
        s = s->searchStateWithNewTags(texts(4));
    if (chance(30))
        s = s->searchStateWithNewExcludeTags(texts(3));
    if (chance(15))
        s = s->searchStateWithNewUntaggedFiles(true);
    if (chance(15))
        s = s->searchStateWithNewTaggedFiles(true);
    if (chance(40)) {
        // This has to be a copy, since pick() returns a reference into a list that is gone after
        // the statement. The mdq: sample must stay a query that parses: raw text reaches the index
        // query unescaped, and a malformed one would fail the compile test.
        const QString typed = pick<QString>({"cat", "a", "beach.jpg", ".png", "tag:\"red car\"", "rating:>=4", "rating:4)",
                                             "name:x\"y", "mdq:kMDItemFSName == \"*.jpg\"", "two words", "www.x.com",
                                             "back\\slash", "star*"});
        s = s->searchStateWithNewSearchString(chance(50) ? typed : text(), chance(50), chance(50), chance(50));
    }
    // An end is set only together with a start. It can lie before the start, as with 0.5 and 2
    // days ago, and such a state must still be written and read back.
    if (chance(30))
        s = s->searchStateWithNewDateRange(pick<double>({0.5, 1, 7, 30.25, 365}),
                                           chance(50) ? std::optional<double>(pick<double>({0, 0.25, 2})) : std::nullopt);
    // Half of these folders are random texts rather than paths, which puts separators and quotes
    // into the folder list.
    if (chance(40))
        s = s->searchStateWithNewContstraintFolders(chance(50) ? texts(2)
                                                               : QStringList{pick<QString>({"/", "~/Pictures", "ZBPrefLoc",
                                                                                            "kMDQueryScopeComputer"})});
    if (chance(15))
        s = s->searchStateWithNewFileList(QStringList{"/tmp/" + text()});
    const auto types = {QStringLiteral("tree_public.image"), QStringLiteral("public.jpeg"), QStringLiteral("ZBExtensionSearch_jpg"),
                        QStringLiteral("ZBkMDItemKind_JPEG \"image\""), QStringLiteral("dyn.ah62d4rv4ge80"),
                        QStringLiteral("a\") || (kMDItemFSName == *"), QStringLiteral("com.nembic.inconsistentNoFiles"),
                        QStringLiteral("tree_ZBExtensionSearch_png")};
    // Both picks may give the same type, and a type may hold quotes or query syntax.
    if (chance(40))
        s = s->searchStateWithNewUTIs(ZBTagName::arrayOfUTIsToZBTagNames({pick<QString>(types), pick<QString>(types)}));
    if (chance(30))
        s = s->searchStateWithNewExcludeUTIs(ZBTagName::arrayOfUTIsToZBTagNames({pick<QString>(types)}));
    if (chance(30))
        s = s->searchStateWithColours({pick<QString>({"alpha", "12", "7", "1\"2", "xs.1.2.3.t5b1", "*"}), "3"});
    if (chance(20))
        s = s->searchStateWithSizeAndShapeFilters({pick<QString>({"s0.3t3.0", "a1.4t1.6"})});
    if (chance(20))
        s = s->searchStateWithNewFinderListing(true, chance(50));
    if (chance(10))
        s = s->searchStateWithNewShowBundleContents(true);
    // Ratings that are no comparison, and the empty one, are drawn beside the valid ones.
    if (chance(25))
        s = s->searchStateWithNewRating(pick<QString>({">=3", "== 5", "<2", "1) || (kMDItemFSName == *", "abc", ""}));
    if (chance(20))
        s = s->searchStateWithNewMetaData(text(), "m_cl");
    return s;
}
