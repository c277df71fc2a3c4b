/*
 * Implements list operations once as templates, which the overloads for string lists and variant
 * lists at the end instantiate. Exact comparison uses the element type's own equality, while the
 * case-insensitive routines go through textOf, so variants are compared by their text. Results are
 * built in new lists or copies, which keeps the order of elements and leaves the arguments alone.
 * For optional lists, isEmpty treats no list and an empty list alike, and each combining routine
 * then decides which of the two it hands back.
 */
#include "foundation/NSArrayRusksAdditions.h"

#include <QSet>

#include <type_traits>

namespace {

QString textOf(const QString& element)
{
    return element;
}

// A variant that has no string form gives an empty text, so in the case-insensitive operations
// such elements equal one another and "".
QString textOf(const QVariant& element)
{
    return element.toString();
}

template <typename List>
qsizetype indexIgnoringCase(const List& list, const QString& s)
{
    // A linear scan from the front, so callers that run it for each element cost the product of
    // both list lengths.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (textOf(list[i]).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

template <typename List, typename Element>
List withoutFirst(const List& list, const Element& object)
{
    List result = list;
    result.removeOne(object);
    return result;
}

template <typename List, typename Element>
List withoutAll(const List& list, const Element& object)
{
    List result = list;
    result.removeAll(object);
    return result;
}

template <typename List>
List withoutElementsOf(const List& list, const List& other)
{
    List result;
    // Only membership in other counts, so repeats in list survive: [a, a, b] without [b] gives [a,
    // a].
    for (const auto& element : list) {
        if (!other.contains(element))
            result.append(element);
    }
    return result;
}

template <typename List>
List withoutElementsOfIgnoringCase(const List& list, const List& other)
{
    List result;
    for (const auto& element : list) {
        if (indexIgnoringCase(other, textOf(element)) < 0)
            result.append(element);
    }
    return result;
}

template <typename List>
List including(const List& list, const List& other)
{
    List result = list;
    if constexpr (std::is_same_v<List, QStringList>) {
        // The set only filters what comes from other; list itself is already copied whole. [a, a]
        // including [a, b, b] gives [a, a, b].
        QSet<QString> taken(list.cbegin(), list.cend());
        for (const QString& element : other) {
            if (taken.contains(element))
                continue;
            taken.insert(element);
            result.append(element);
        }
    } else {
        // QVariant has no hash; the lists of one search are short.
        for (const QVariant& element : other) {
            // Testing against the growing result, not against list, also drops repeats within
            // other.
            if (!result.contains(element))
                result.append(element);
        }
    }
    return result;
}

template <typename List>
bool isEmpty(const std::optional<List>& list)
{
    return !list || list->isEmpty();
}

template <typename List>
std::optional<List> combined(const std::optional<List>& one, const std::optional<List>& two)
{
    // Two present but empty lists also become no list here.
    if (isEmpty(one) && isEmpty(two))
        return std::nullopt;
    if (isEmpty(one))
        return two;
    if (isEmpty(two))
        return one;
    // Plain concatenation, with duplicates kept: [a] and [a, b] give [a, a, b].
    return *one + *two;
}

template <typename List>
std::optional<List> common(const std::optional<List>& one, const std::optional<List>& two)
{
    // This tests presence, not emptiness: a present empty list is returned in preference to no
    // list, and no list comes back only when both are missing.
    if (isEmpty(one) && isEmpty(two))
        return one ? one : two;
    if (isEmpty(one))
        return two;
    if (isEmpty(two))
        return one;
    // Both lists restrict from here on, so [a] and [b] give a present, empty list, whereas [] and
    // [b] left above with [b].
    List result;
    for (const auto& element : *one) {
        if (two->contains(element))
            result.append(element);
    }
    return result;
}

template <typename List>
std::optional<List> commonIgnoringCase(const std::optional<List>& one, const std::optional<List>& two)
{
    // Unlike in common, an empty side here means that nothing can match, not that everything is
    // allowed.
    if (isEmpty(one) || isEmpty(two))
        return std::nullopt;
    List result;
    for (const auto& element : *one) {
        // Spelling and repeats come from one: [Cat, cat] with [CAT] gives [Cat, cat].
        if (indexIgnoringCase(*two, textOf(element)) >= 0)
            result.append(element);
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

template <typename List>
List skippingDuplicatesIgnoringCase(const std::optional<List>& one, const std::optional<List>& two)
{
    List result;
    QSet<QString> taken;
    // Looping over pointers avoids copying the lists, and sharing one set across both passes lets
    // elements of one suppress those of two.
    for (const std::optional<List>* list : {&one, &two}) {
        if (!*list)
            continue;
        for (const auto& element : **list) {
            // The set needs one key per text, hence lower-casing instead of a pairwise compare.
            // The key is only remembered; the element goes into the result as spelled, so [Cat,
            // cat] and [CAT, Dog] give [Cat, Dog].
            const QString lowerCase = textOf(element).toLower();
            if (taken.contains(lowerCase))
                continue;
            taken.insert(lowerCase);
            result.append(element);
        }
    }
    return result;
}

} // namespace

qsizetype indexOfCaseInsensitiveString(const QStringList& receiver, const QString& s) { return indexIgnoringCase(receiver, s); }
qsizetype indexOfCaseInsensitiveString(const QVariantList& receiver, const QString& s) { return indexIgnoringCase(receiver, s); }

QStringList arrayByRemovingObject(const QStringList& receiver, const QString& object) { return withoutFirst(receiver, object); }
QVariantList arrayByRemovingObject(const QVariantList& receiver, const QVariant& object) { return withoutFirst(receiver, object); }

QStringList arrayByRemovingAllOccurrencesOfObject(const QStringList& receiver, const QString& object) { return withoutAll(receiver, object); }
QVariantList arrayByRemovingAllOccurrencesOfObject(const QVariantList& receiver, const QVariant& object) { return withoutAll(receiver, object); }

QStringList arrayByRemovingObjectsFromArray(const QStringList& receiver, const QStringList& other) { return withoutElementsOf(receiver, other); }
QVariantList arrayByRemovingObjectsFromArray(const QVariantList& receiver, const QVariantList& other) { return withoutElementsOf(receiver, other); }

QStringList arrayByRemovingObjectsFromArrayCaseInsensitive(const QStringList& receiver, const QStringList& other)
{
    return withoutElementsOfIgnoringCase(receiver, other);
}

QVariantList arrayByRemovingObjectsFromArrayCaseInsensitive(const QVariantList& receiver, const QVariantList& other)
{
    return withoutElementsOfIgnoringCase(receiver, other);
}

QStringList arrayByIncludingObjectsFromArray(const QStringList& receiver, const QStringList& other) { return including(receiver, other); }
QVariantList arrayByIncludingObjectsFromArray(const QVariantList& receiver, const QVariantList& other) { return including(receiver, other); }

OptionalStringList combineArrays(const OptionalStringList& one, const OptionalStringList& two) { return combined(one, two); }
OptionalVariantList combineArrays(const OptionalVariantList& one, const OptionalVariantList& two) { return combined(one, two); }

OptionalStringList combineArraysCommon(const OptionalStringList& one, const OptionalStringList& two) { return common(one, two); }
OptionalVariantList combineArraysCommon(const OptionalVariantList& one, const OptionalVariantList& two) { return common(one, two); }

OptionalStringList combineArraysCommonOnlyCaseInsensitive(const OptionalStringList& one, const OptionalStringList& two)
{
    return commonIgnoringCase(one, two);
}

OptionalVariantList combineArraysCommonOnlyCaseInsensitive(const OptionalVariantList& one, const OptionalVariantList& two)
{
    return commonIgnoringCase(one, two);
}

QStringList combineArraysSkipDuplicatesCaseInsensitive(const OptionalStringList& one, const OptionalStringList& two)
{
    return skippingDuplicatesIgnoringCase(one, two);
}

QVariantList combineArraysSkipDuplicatesCaseInsensitive(const OptionalVariantList& one, const OptionalVariantList& two)
{
    return skippingDuplicatesIgnoringCase(one, two);
}
