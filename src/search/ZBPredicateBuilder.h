#pragma once

// Clauses of index queries for the text the user typed, the date window and file types, written
// in the query language of our metadata index (platform/mdindex/query/MDQuery.h). Every clause is
// one parenthesised text that compiles on its own. Values from outside (tags, type identifiers,
// kinds, extensions, ratings) are quoted and escaped; typed words are quoted with their "*" kept as
// the wildcard the user meant. Only a typed "mdq:" text reaches the index raw. Pure functions; any
// thread.

#include <QString>
#include <QStringList>

#include <optional>

class ZBPredicateBuilder {
public:
    ZBPredicateBuilder() = delete;

    // Whether a value stands literally in a quoted value or may keep "*" as a wildcard.
    enum class Stars { Literal, Wildcards };
    // text between double quotes with every backslash and double quote escaped (and every "*" when
    // stars are literal).
    static QString quoted(const QString& text, Stars stars = Stars::Literal);

    // Up to three clauses, in this order: the text's words, the date window, the file types.
    static QStringList mdQueryFromSearch(const QStringList& utis, const QString& searchString, bool searchContent,
                                         bool requireAllWords, bool searchOtherKeys, bool searchFileNames,
                                         std::optional<double> startDaysBeforeNow, std::optional<double> endDaysBeforeNow);
    // The text without a filename extension that names known types, with those types in outUTIs;
    // or the text unchanged and no types.
    static QString stripExtensionIfLooksGood(const QString& text, QStringList* outExtensionUTIs);
    static QString searchForWord(const QString& word, bool searchContent, bool searchOtherKeys, bool searchFileNames,
                                 bool isMultiwordSearch);
    static QString tagSearch(const QString& tag, bool searchUser, bool searchReadOnly);
    // "(kMDItemStarRating OP N)" for a rating made of a comparison operator and a number; any other
    // text compares the rating with that text as a quoted value, which matches nothing.
    static QString ratingSearch(const QString& rating);
    static QString dateSearch(double startDaysBeforeNow, std::optional<double> endDaysBeforeNow);
    static QString mdSearchForUTI(const QString& uti);
    // The clause that keeps out the files mdSearchForUTI would find (tree true: the type's tree).
    static QString mdSearchExcludingUTI(const QString& uti, bool tree);
    static QString mdQueryForExtension(const QString& extension);
    static QString mdQueryForItemKind(const QString& kind);
    static QString mdQueryForDynamicUTI(const QString& uti);
    static QString imageSearch();
    // True for null, and for a text of at most one character and 2 UTF-8 bytes once composed.
    static bool searchStringShortSoUseBeginsWith(const QString& text);
    // No clause: ""; one: itself; several: joined by the operator inside one pair of parentheses.
    // Empty texts are not clauses and are skipped.
    static QString mdCombineSearches(const QStringList& clauses, const QString& withOperator);
};
