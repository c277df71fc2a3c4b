/*
 * Checks operations that treat lists as sets, on string lists and on mixed variant lists. The
 * combining functions take optional lists, where a missing list (nil) and an empty one can mean
 * different things, so the expectations spell out which of the two comes back. One table drives
 * three string functions through a common function pointer type; the other tests call the
 * functions directly and pin order, duplicates and case.
 */
#include "foundation/NSArrayRusksAdditions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const OptionalStringList kNil = std::nullopt;
const OptionalStringList kEmpty = QStringList();

QStringList L(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* w : list)
        result.append(QString::fromUtf8(w));
    return result;
}

// Keeps the two apart in failure messages: nil prints as "nil", an empty list as "()".
std::string show(const OptionalStringList& list)
{
    if (!list)
        return "nil";
    return "(" + list->join(QLatin1Char(',')).toStdString() + ")";
}

using Combine = OptionalStringList (*)(const OptionalStringList&, const OptionalStringList&);

struct CombineCase {
    const char* name;
    Combine combine;
    OptionalStringList one;
    OptionalStringList two;
    OptionalStringList expected;
};

} // namespace

TEST(ArraySetOps, CombineTellsNilFromEmpty)
{
    // combineArrays also accepts variant lists; the Combine type on the left selects the string
    // version.
    const Combine combine = combineArrays;
    const Combine common = combineArraysCommon;
    const Combine commonCI = combineArraysCommonOnlyCaseInsensitive;
    // In the "common" rows an empty or nil side sets no constraint, so the other side is returned
    // whole, but two filled sides without overlap give an empty list. The case-insensitive variant
    // answers nil in both situations.
    const CombineCase cases[] = {
        {"combine: both empty", combine, kEmpty, kEmpty, kNil},
        {"combine: both nil", combine, kNil, kNil, kNil},
        {"combine: one empty", combine, kEmpty, L({"a"}), L({"a"})},
        {"combine: two nil", combine, L({"a", "a"}), kNil, L({"a", "a"})},
        {"combine: duplicates kept", combine, L({"a", "b"}), L({"b"}), L({"a", "b", "b"})},
        {"common: one constrained", common, L({"a", "b"}), kEmpty, L({"a", "b"})},
        {"common: other constrained", common, kNil, L({"c"}), L({"c"})},
        {"common: overlap", common, L({"a", "b"}), L({"b", "c"}), L({"b"})},
        {"common: no overlap is empty, not nil", common, L({"a", "b"}), L({"c"}), kEmpty},
        {"common: case counts", common, L({"a"}), L({"A"}), kEmpty},
        {"common: empty and nil gives one", common, kEmpty, kNil, kEmpty},
        {"common: nil and empty gives two", common, kNil, kEmpty, kEmpty},
        {"common: nil and nil", common, kNil, kNil, kNil},
        {"commonCI: match keeps one's form", commonCI, L({"Red", "blue"}), L({"RED"}), L({"Red"})},
        {"commonCI: no match is nil", commonCI, L({"Red"}), L({"green"}), kNil},
        {"commonCI: an empty side is nil", commonCI, L({"Red"}), kEmpty, kNil},
    };
    for (const auto& c : cases) {
        const OptionalStringList result = c.combine(c.one, c.two);
        EXPECT_EQ(result, c.expected) << c.name << ": got " << show(result);
    }
}

TEST(ArraySetOps, SkipDuplicatesCaseInsensitiveKeepsTheFirstForm)
{
    // Duplicates are dropped within the first list as well as between the two: "red" and "BLUE"
    // both lose to a form seen earlier.
    EXPECT_EQ(combineArraysSkipDuplicatesCaseInsensitive(L({"Red", "red", "blue"}), L({"BLUE", "green"})), L({"Red", "blue", "green"}));
    EXPECT_EQ(combineArraysSkipDuplicatesCaseInsensitive(kNil, kEmpty), QStringList());
    EXPECT_EQ(combineArraysSkipDuplicatesCaseInsensitive(kNil, L({"b", "B"})), L({"b"}));
}

TEST(ArraySetOps, RemovalAndInclusionKeepOrder)
{
    // Only the first match goes here; the second "a" stays.
    EXPECT_EQ(arrayByRemovingObject(L({"a", "b", "a"}), QStringLiteral("a")), L({"b", "a"}));
    EXPECT_EQ(arrayByRemovingObject(L({"a"}), QStringLiteral("z")), L({"a"}));
    EXPECT_EQ(arrayByRemovingAllOccurrencesOfObject(L({"a", "b", "a", "c"}), QStringLiteral("a")), L({"b", "c"}));
    EXPECT_EQ(arrayByRemovingObjectsFromArray(L({"a", "B", "c", "a"}), L({"a", "b"})), L({"B", "c"}));
    EXPECT_EQ(arrayByRemovingObjectsFromArrayCaseInsensitive(L({"a", "B", "c"}), L({"A", "b"})), L({"c"}));
    // The first list keeps its own duplicates; a new value such as "b" is added once even when
    // offered twice.
    EXPECT_EQ(arrayByIncludingObjectsFromArray(L({"a", "a"}), L({"a", "b", "b"})), L({"a", "a", "b"}));
    // "ß" is not expanded to "SS" when case is ignored, so nothing matches, while "ö" and "Ö" on
    // the next line do.
    EXPECT_EQ(indexOfCaseInsensitiveString(L({"x", "Straße", "y"}), QStringLiteral("STRASSE")), -1);
    EXPECT_EQ(indexOfCaseInsensitiveString(L({"x", "Köln"}), QStringLiteral("KÖLN")), 1);
    EXPECT_EQ(indexOfCaseInsensitiveString(QStringList(), QStringLiteral("a")), -1);
}

TEST(ArraySetOps, VariantListsBehaveAsStringLists)
{
    const QVariantList mixed{QVariant(1), QVariant(QStringLiteral("Red")), QVariant(1), QVariant(2.5)};
    EXPECT_EQ(arrayByRemovingAllOccurrencesOfObject(mixed, QVariant(1)), (QVariantList{QVariant(QStringLiteral("Red")), QVariant(2.5)}));
    EXPECT_EQ(arrayByIncludingObjectsFromArray(mixed, QVariantList{QVariant(2.5), QVariant(3)}),
              (QVariantList{QVariant(1), QVariant(QStringLiteral("Red")), QVariant(1), QVariant(2.5), QVariant(3)}));
    EXPECT_EQ(indexOfCaseInsensitiveString(mixed, QStringLiteral("RED")), 1);
    EXPECT_EQ(combineArrays(OptionalVariantList(QVariantList()), OptionalVariantList()), std::nullopt);
    EXPECT_EQ(combineArraysCommon(OptionalVariantList(QVariantList{QVariant(1)}), OptionalVariantList(QVariantList{QVariant(2)})),
              OptionalVariantList(QVariantList()));
    // The repeated 1 is dropped as well, and "RED" is already covered by "Red".
    EXPECT_EQ(combineArraysSkipDuplicatesCaseInsensitive(OptionalVariantList(mixed), OptionalVariantList(QVariantList{QVariant(QStringLiteral("RED"))})),
              (QVariantList{QVariant(1), QVariant(QStringLiteral("Red")), QVariant(2.5)}));
}
