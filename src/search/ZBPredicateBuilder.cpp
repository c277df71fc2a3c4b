/*
 * Turns typed text, day counts and type identifiers into query clauses held as plain text.
 * mdQueryFromSearch drives the rest: it may first take a filename extension off the text and adopt
 * its types, then it builds one clause per word with searchForWord and joins them. Date and type
 * clauses follow as separate list entries, which the caller has to combine. Text values pass
 * through quoted on their way into a clause, while numbers go in bare.
 */
#include "search/ZBPredicateBuilder.h"

#include "platform/defaults/UserDefaults.h"
#include "foundation/TextUtils.h"
#include "filetypes/ZBFileType.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString kTagPrefix = QStringLiteral("tag:");
const QString kRatingPrefix = QStringLiteral("rating:");
const QString kNamePrefix = QStringLiteral("name:");

// The word without every occurrence of prefix, and without its double quotes when it then begins
// with one.
QString argumentOfWord(const QString& word, const QString& prefix)
{
    QString rest = ReplaceAllOccurrences(word, prefix, QString(QLatin1String("")));
    // The word tag:"red" leaves "red" with its quotes at this point, and both of them go.
    if (rest.startsWith(u'"'))
        rest.remove(u'"');
    return rest;
}

// NSString's pathExtension: the text after the last "." of the last path component, unless that
// "." begins the component.
QString pathExtension(const QString& text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    const qsizetype dot = text.lastIndexOf(u'.');
    // In "/a/.txt" the slash is at 2 and the dot at 3, so the result is empty. Without a slash the
    // limit is -1 + 1 = 0, which rejects ".txt" and also a text with no dot. A dot in a parent
    // folder's name lies before the slash and is rejected too.
    if (dot <= slash + 1)
        return QString(QLatin1String(""));
    return text.mid(dot + 1);
}

// A quoted value that begins with a wildcard and then holds text literally.
QString anythingThen(const QString& text)
{
    // mid(1) drops the opening quote that quoted wrote, because the literal brings its own in
    // front of the star. The text .pdf gives "*.pdf", and a star inside the text stays escaped.
    return QStringLiteral("\"*") + ZBPredicateBuilder::quoted(text).mid(1);
}

QString trimQuotes(QString text)
{
    while (text.startsWith(u'"'))
        text.remove(0, 1);
    while (text.endsWith(u'"'))
        text.chop(1);
    return text;
}

} // namespace

QString ZBPredicateBuilder::quoted(const QString& text, Stars stars)
{
    QString out;
    out.reserve(text.size() + 4);
    out.append(u'"');
    for (const QChar c : text) {
        // Escaping in a single pass means that an added backslash is never escaped again: a"b
        // becomes "a\"b".
        if (c == u'\\' || c == u'"' || (c == u'*' && stars == Stars::Literal))
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

QString ZBPredicateBuilder::mdCombineSearches(const QStringList& clauses, const QString& withOperator)
{
    QStringList present;
    for (const QString& clause : clauses) {
        if (!clause.isEmpty())
            present.append(clause);
    }
    if (present.isEmpty())
        return QString(QLatin1String(""));
    if (present.size() == 1)
        return present.first();
    return u'(' + present.join(withOperator) + u')';
}

bool ZBPredicateBuilder::searchStringShortSoUseBeginsWith(const QString& text)
{
    if (text.isNull())
        return true;
    // Composing first makes the answer independent of how the text was typed: e with a combining
    // accent is 2 characters and 3 bytes, but composes to 1 character and 2 bytes and counts as
    // short. A Chinese character is 1 character but 3 bytes, so it does not.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    return composed.size() <= 1 && composed.toUtf8().size() <= 2;
}

QString ZBPredicateBuilder::tagSearch(const QString& tag, bool searchUser, bool searchReadOnly)
{
    QStringList parts;
    if (searchUser)
        parts.append(QStringLiteral("(kMDItemXVUserTags == %1cd)").arg(quoted(tag)));
    if (searchReadOnly)
        parts.append(QStringLiteral("(kMDItemKeywords == %1cd)").arg(quoted(tag)));
    // The outer parentheses hold the alternatives together when the clause is later joined to
    // others with &&.
    return u'(' + parts.join(QStringLiteral(" || ")) + u')';
}

QString ZBPredicateBuilder::ratingSearch(const QString& rating)
{
    // The pattern captures nothing but an operator and a number, which is why both can go into the
    // clause unquoted. ">= 3" gives (kMDItemStarRating >=3); a bare "3" has no operator and takes
    // the quoted form below.
    static const QRegularExpression sOperatorAndNumber(QStringLiteral(R"(^\s*(==|!=|<=|>=|<|>)\s*([+-]?\d+(\.\d+)?)\s*$)"));
    const QRegularExpressionMatch match = sOperatorAndNumber.match(rating);
    if (match.hasMatch())
        return QStringLiteral("(kMDItemStarRating %1%2)").arg(match.captured(1), match.captured(2));
    return QStringLiteral("(kMDItemStarRating == %1)").arg(quoted(rating));
}

QString ZBPredicateBuilder::searchForWord(const QString& word, bool searchContent, bool searchOtherKeys,
                                          bool /*searchFileNames*/, bool isMultiwordSearch)
{
    // A lone short word is matched as a name prefix, "a*", and the content and other-key flags are
    // ignored. Beside other words the same "a" goes on to the wider "*a*" form below.
    if (!isMultiwordSearch && searchStringShortSoUseBeginsWith(word))
        return QStringLiteral("(kMDItemDisplayName == %1cd)").arg(quoted(word + u'*', Stars::Wildcards));
    // The size test lets a bare "tag:" fall through to the ordinary word search, and the same
    // holds for the other two prefixes. The prefixes are case-sensitive, so "Tag:red" is an
    // ordinary word as well.
    if (word.startsWith(kTagPrefix) && word.size() > kTagPrefix.size()) {
        const bool keywords = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ZBCloudKeywords"));
        return tagSearch(argumentOfWord(word, kTagPrefix), true, keywords);
    }
    if (word.startsWith(kRatingPrefix) && word.size() > kRatingPrefix.size())
        return ratingSearch(argumentOfWord(word, kRatingPrefix));
    if (word.startsWith(kNamePrefix) && word.size() > kNamePrefix.size())
        return QStringLiteral("(kMDItemDisplayName == %1cd)").arg(quoted(u'*' + word.mid(kNamePrefix.size()) + u'*', Stars::Wildcards));
    // The display name is searched whether or not file names were asked for.
    QString clause = QStringLiteral("(kMDItemDisplayName == %1cd").arg(quoted(u'*' + word + u'*', Stars::Wildcards));
    // The parenthesis opened above stays open until the return, so whichever alternatives are
    // added, the clause is closed once. These patterns start at the word, "cat*", while the name
    // pattern "*cat*" also finds it in the middle.
    if (searchOtherKeys)
        clause += QStringLiteral(" || * == %1cdw").arg(quoted(word + u'*', Stars::Wildcards));
    if (searchContent)
        clause += QStringLiteral(" || kMDItemTextContent == %1cdw").arg(quoted(word + u'*', Stars::Wildcards));
    return clause + u')';
}

QString ZBPredicateBuilder::dateSearch(double startDaysBeforeNow, std::optional<double> endDaysBeforeNow)
{
    // Both ends are whole hours and are rounded so that the window grows. A start of 7 days gives
    // trunc(7 * 24 + 1) = 169 hours, or 608400 seconds, one hour more than asked; an end of 1.02
    // days gives trunc(24.48) = 24 hours, or 86400 seconds, slightly nearer to now.
    const qint64 start = qint64(std::trunc(startDaysBeforeNow * 24 + 1)) * 3600;
    if (!endDaysBeforeNow)
        return QStringLiteral("(kMDItemContentModificationDate > $time.now(-%1))").arg(start);
    const qint64 end = qint64(std::trunc(*endDaysBeforeNow * 24)) * 3600;
    return QStringLiteral("(kMDItemContentModificationDate > $time.now(-%1) && kMDItemContentModificationDate < $time.now(-%2))")
        .arg(start)
        .arg(end);
}

QString ZBPredicateBuilder::mdQueryForExtension(const QString& extension)
{
    // Null means no clause, and mdCombineSearches skips the empty text. An extension that is empty
    // but not null still makes a clause.
    if (extension.isNull())
        return QString(QLatin1String(""));
    return QStringLiteral("(kMDItemFSName == %1c)").arg(anythingThen(u'.' + extension));
}

QString ZBPredicateBuilder::mdQueryForItemKind(const QString& kind)
{
    if (kind.isNull())
        return QString(QLatin1String(""));
    return QStringLiteral("(kMDItemKind == %1)").arg(quoted(kind));
}

QString ZBPredicateBuilder::mdQueryForDynamicUTI(const QString& uti)
{
    // Matching rests on the last 8 characters alone, so two dynamic types with the same ending
    // give the same clause.
    return QStringLiteral("(kMDItemContentType == %1)").arg(anythingThen(uti.right(8)));
}

QString ZBPredicateBuilder::imageSearch()
{
    return QStringLiteral("(kMDItemContentTypeTree == \"public.image\")");
}

QString ZBPredicateBuilder::mdSearchForUTI(const QString& uti)
{
    // The prefixed forms must be tested before the exact comparison at the end, which would take
    // the whole prefixed text for a type identifier.
    if (uti.startsWith(kExtensionSearchPrefix))
        return mdQueryForExtension(uti.mid(kExtensionSearchPrefix.size()));
    if (uti.startsWith(kKindSearchPrefix))
        return mdQueryForItemKind(uti.mid(kKindSearchPrefix.size()));
    if (uti.startsWith(QLatin1String("dyn.")))
        return mdQueryForDynamicUTI(uti);
    // This plain identifier is matched through the type tree, so files of its subtypes are found
    // too; other unprefixed ones are compared exactly.
    if (uti == u"public.image")
        return imageSearch();
    if (uti.startsWith(kUTITreePrefix))
        return QStringLiteral("(kMDItemContentTypeTree == %1)").arg(quoted(ReplaceAllOccurrences(uti, kUTITreePrefix, QString(QLatin1String("")))));
    return QStringLiteral("(kMDItemContentType == %1)").arg(quoted(uti));
}

QString ZBPredicateBuilder::mdSearchExcludingUTI(const QString& uti, bool tree)
{
    // The pseudo types stand for a name pattern and a kind, not for type identifiers.
    if (uti.startsWith(kExtensionSearchPrefix))
        return QStringLiteral("(kMDItemFSName != %1c)").arg(anythingThen(u'.' + uti.mid(kExtensionSearchPrefix.size())));
    if (uti.startsWith(kKindSearchPrefix))
        return QStringLiteral("(kMDItemKind != %1)").arg(quoted(uti.mid(kKindSearchPrefix.size())));
    // Here the caller chooses between tree and exact match, and a tree prefix is not taken off, so
    // uti must come without one.
    if (tree)
        return QStringLiteral("(kMDItemContentTypeTree != %1)").arg(quoted(uti));
    return QStringLiteral("(kMDItemContentType != %1)").arg(quoted(uti));
}

QString ZBPredicateBuilder::stripExtensionIfLooksGood(const QString& text, QStringList* outExtensionUTIs)
{
    // The text ".pdf" is all extension: the rest becomes empty and only the file types are
    // searched. With a space, as in ".pdf report", pathExtension finds nothing and the text stays
    // whole.
    const bool leadingDot = text.startsWith(u'.') && !text.contains(u' ');
    QString extension;
    QString rest;
    if (leadingDot) {
        extension = text.mid(1);
        rest = QString(QLatin1String(""));
    } else {
        extension = pathExtension(text);
        rest = extension.isEmpty() ? text : text.left(text.size() - extension.size() - 1);
    }
    // When the extension ends inside quotes, the closing quote has gone with it and must be put
    // back: "my report.pdf" splits into "my report and pdf", and becomes "my report" and pdf.
    if (extension.endsWith(u'"')) {
        if (!rest.isEmpty())
            rest.append(u'"');
        extension = trimQuotes(extension);
    }
    QStringList types;
    // Text that looks like a mail or web address keeps its ending, which would otherwise be cut
    // off as a file type.
    const bool usable = !extension.isEmpty() && !rest.contains(u'@') && !rest.contains(QLatin1String("//")) &&
                        !rest.contains(QLatin1String("www.")) && extension != u"com" && extension != u"net" &&
                        extension != u"org";
    if (usable)
        types = ZBFileType::allUTIsForExtension(extension, false);
    // A dynamic type at the end of the list counts as an unknown extension, so "report.xyz" would
    // stay whole, while a typed ".xyz" is accepted. The output list is left untouched on this
    // path.
    if (types.isEmpty() || (types.last().startsWith(QLatin1String("dyn.")) && !leadingDot))
        return text;
    if (outExtensionUTIs)
        *outExtensionUTIs = types;
    return rest;
}

QStringList ZBPredicateBuilder::mdQueryFromSearch(const QStringList& utis, const QString& searchString,
                                                  bool searchContent, bool requireAllWords, bool searchOtherKeys,
                                                  bool searchFileNames, std::optional<double> startDaysBeforeNow,
                                                  std::optional<double> endDaysBeforeNow)
{
    QStringList types = utis;
    QString text = searchString;
    // Types given by the caller win, and the extension then stays in the text as something to
    // search for. Without them "report.pdf" becomes the word report plus the types of pdf.
    if (!text.isEmpty() && types.isEmpty())
        text = stripExtensionIfLooksGood(text, &types);

    QStringList clauses;
    if (!text.isEmpty()) {
        const QStringList words = ReadSpaceAndQuoteDelimitedStringIntoArray(text);
        QStringList wordClauses;
        for (const QString& word : words)
            wordClauses.append(searchForWord(word, searchContent, searchOtherKeys, searchFileNames, words.size() >= 2));
        clauses.append(mdCombineSearches(wordClauses, requireAllWords ? QStringLiteral(" && ") : QStringLiteral(" || ")));
    }
    // An end without a start adds no clause.
    if (startDaysBeforeNow)
        clauses.append(dateSearch(*startDaysBeforeNow, endDaysBeforeNow));
    if (!types.isEmpty()) {
        QStringList typeClauses;
        for (const QString& type : types) {
            const QString clause = mdSearchForUTI(type);
            // Clause texts are compared rather than types, since different types can lead to the
            // same clause.
            if (!typeClauses.contains(clause))
                typeClauses.append(clause);
        }
        clauses.append(mdCombineSearches(typeClauses, QStringLiteral(" || ")));
    }
    return clauses;
}
