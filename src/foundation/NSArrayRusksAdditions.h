#pragma once

// Order-keeping set operations on lists, and the tag string that holds a list of tags as one text.
// None changes its arguments. Pure functions; any thread.
//
// Where "no list" and "an empty list" mean different things (the combine functions), lists are
// std::optional: std::nullopt is "no list", and an argument that is std::nullopt counts as empty.
// Case-insensitive operations compare strings (QVariant elements through toString()).

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

using OptionalStringList = std::optional<QStringList>;
using OptionalVariantList = std::optional<QVariantList>;

// The index of the first element equal to s ignoring case; -1 when there is none.
qsizetype indexOfCaseInsensitiveString(const QStringList& receiver, const QString& s);
qsizetype indexOfCaseInsensitiveString(const QVariantList& receiver, const QString& s);

// receiver without its first element equal to object.
QStringList arrayByRemovingObject(const QStringList& receiver, const QString& object);
QVariantList arrayByRemovingObject(const QVariantList& receiver, const QVariant& object);

// receiver without any element equal to object.
QStringList arrayByRemovingAllOccurrencesOfObject(const QStringList& receiver, const QString& object);
QVariantList arrayByRemovingAllOccurrencesOfObject(const QVariantList& receiver, const QVariant& object);

// receiver's elements that are not equal to any element of other.
QStringList arrayByRemovingObjectsFromArray(const QStringList& receiver, const QStringList& other);
QVariantList arrayByRemovingObjectsFromArray(const QVariantList& receiver, const QVariantList& other);

// receiver's elements that are not equal to any element of other ignoring case.
QStringList arrayByRemovingObjectsFromArrayCaseInsensitive(const QStringList& receiver, const QStringList& other);
QVariantList arrayByRemovingObjectsFromArrayCaseInsensitive(const QVariantList& receiver, const QVariantList& other);

// All of receiver (duplicates kept), then each element of other not already in the result.
QStringList arrayByIncludingObjectsFromArray(const QStringList& receiver, const QStringList& other);
QVariantList arrayByIncludingObjectsFromArray(const QVariantList& receiver, const QVariantList& other);

// No list when both are empty; the non-empty one when only one is; else one then two.
OptionalStringList combineArrays(const OptionalStringList& one, const OptionalStringList& two);
OptionalVariantList combineArrays(const OptionalVariantList& one, const OptionalVariantList& two);

// An empty list allows everything: both empty gives one (two when one is no list); only one empty
// gives the other; else the elements of one that are in two, possibly none (an empty list).
OptionalStringList combineArraysCommon(const OptionalStringList& one, const OptionalStringList& two);
OptionalVariantList combineArraysCommon(const OptionalVariantList& one, const OptionalVariantList& two);

// The elements of one that are in two ignoring case; no list when either is empty or none match.
OptionalStringList combineArraysCommonOnlyCaseInsensitive(const OptionalStringList& one, const OptionalStringList& two);
OptionalVariantList combineArraysCommonOnlyCaseInsensitive(const OptionalVariantList& one, const OptionalVariantList& two);

// one then two, each element taken only when its lower-case form was not taken before (the first
// form wins, duplicates inside one are dropped too); an empty list when both are empty.
QStringList combineArraysSkipDuplicatesCaseInsensitive(const OptionalStringList& one, const OptionalStringList& two);
QVariantList combineArraysSkipDuplicatesCaseInsensitive(const OptionalVariantList& one, const OptionalVariantList& two);

// Tag strings: tags joined by single blanks, a tag with a blank wrapped in double quotes (quotes
// inside a tag are not escaped, so such a tag does not read back whole).

// tag, wrapped in double quotes when it contains a blank.
QString formattedTag(const QString& tag);

// The tag string of tags; "" for no tags.
QString tagFormattedStringOld(const QStringList& tags);

// The tags of a tag string: its blank-and-quote words, each cleaned (CleanAndTrimTag) and without
// one leading "&"; empty words and words equal ignoring case to an earlier one are dropped.
QStringList arrayWithTagFormattedStringOld(const QString& text);
