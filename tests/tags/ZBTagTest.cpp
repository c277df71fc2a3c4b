/*
 * Checks how tags are weighed, compared and collected. The counted helper builds a tag with a
 * given type mask and occurrence count, which the statistics tests turn into weighted importance
 * and sort results. The accumulator test then feeds tag names through adding, emptying and adding
 * again, so its later index checks depend on the earlier emptyArray call.
 */
#include "tags/ZBTag.h"
#include "tags/ZBTagNameAccumulator.h"

#include <gtest/gtest.h>

namespace {

ZBTag counted(const ZBTagNameRef& tagName, int times, uint32_t mask)
{
    ZBTag tag(tagName);
    tag.setTypeMask(mask);
    for (int i = 0; i < times; ++i)
        tag.incrementOccurrences();
    return tag;
}

TEST(ZBTagStatistics, ImportanceWeighsUserTags)
{
    const ZBTagNameRef harbour = ZBTagName::tagNameForUserEnteredTag("Harbour");
    const ZBTagNameRef jpeg = ZBTagName::tagNameForUTITag("public.jpeg");

    EXPECT_EQ(counted(harbour, 3, 1).zenWeightedImportance(), 30);
    EXPECT_EQ(counted(jpeg, 3, 4).zenWeightedImportance(), 3);
    // The heaviest type in the mask sets the factor, and factors do not add up: 3 occurrences give
    // 3 x 5 = 15 for mask 32, and 3 x 10 = 30 once bit 1 joins it.
    EXPECT_EQ(counted(jpeg, 3, 32).zenWeightedImportance(), 15);
    EXPECT_EQ(counted(jpeg, 3, 32 | 1).zenWeightedImportance(), 30);

    ZBTag folded = counted(harbour, 2, 4);
    folded.addType(1);
    EXPECT_TRUE(folded.hasType(1));
    // One shared bit is enough: the mask is now 4 | 1, so asking for 4 | 32 succeeds through 4
    // while 32 alone fails.
    EXPECT_TRUE(folded.hasType(4 | 32));
    EXPECT_FALSE(folded.hasType(32));
    EXPECT_EQ(folded.zenWeightedImportance(), 20);

    const ZBTag fresh(harbour);
    EXPECT_EQ(fresh.numberOfOccurrences(), 0);
    EXPECT_EQ(fresh.numberOfOccurrencesString(), "0");
    EXPECT_EQ(counted(harbour, 12, 1).numberOfOccurrencesString(), "12");
    EXPECT_EQ(fresh.displayName(), "Harbour");
}

TEST(ZBTagStatistics, SortsMostImportantFirst)
{
    const ZBTagNameRef a = ZBTagName::tagNameForUserEnteredTag("Pier");
    const ZBTagNameRef b = ZBTagName::tagNameForUserEnteredTag("Jetty");
    const ZBTag thirty = counted(a, 3, 1);
    const ZBTag fifty = counted(b, 5, 1);
    // A result of 1 places the receiver after its argument, so an ascending sort puts 50 ahead of
    // 30.
    EXPECT_EQ(thirty.sortByZenImportance(fifty), 1);
    EXPECT_EQ(fifty.sortByZenImportance(thirty), -1);
    EXPECT_EQ(thirty.sortByZenImportance(counted(b, 3, 1)), 0);

    // By occurrences the type does not count: 3 user-tag documents against 5 type documents.
    const ZBTag fiveTypes = counted(b, 5, 4);
    EXPECT_EQ(thirty.sortByOccurrences(fiveTypes), 1);
    EXPECT_EQ(thirty.sortByZenImportance(fiveTypes), -1);
}

TEST(ZBTagNameAccumulator, KeepsEachLowerCaseNameOnceUpToItsCapacity)
{
    ZBTagNameAccumulator accumulator(100);
    // One name more than the capacity: Cove 0 to Cove 99 fill it in order of arrival, and Cove 100
    // is turned away without displacing an earlier one.
    for (int i = 0; i < 101; ++i)
        accumulator.addItem(ZBTagName::tagNameForUserEnteredTag("Cove " + QString::number(i)));
    EXPECT_EQ(accumulator.count(), 100);
    EXPECT_EQ(accumulator.objectAtIndex(99)->displayName(), "Cove 99");
    EXPECT_FALSE(accumulator.objectAtIndex(100));

    accumulator.emptyArray();
    EXPECT_EQ(accumulator.count(), 0);
    EXPECT_FALSE(accumulator.objectAtIndex(0));
    EXPECT_FALSE(accumulator.objectAtIndex(-1));

    // The same tag twice, and a type tag whose name reads the same in lower case, are one element.
    const ZBTagNameRef user = ZBTagName::tagNameForUserEnteredTag("Estuary");
    const ZBTagNameRef type = ZBTagName::tagNameForUTITag("ESTUARY");
    ASSERT_NE(user, type);
    accumulator.addItem(user);
    accumulator.addItem(user);
    accumulator.addItem(type);
    accumulator.addItem(nullptr);
    accumulator.addItem(ZBTagName::tagNameForUserEnteredTag("Delta"));
    // Estuary and Delta remain; the null adds no element.
    EXPECT_EQ(accumulator.count(), 2);
    EXPECT_EQ(accumulator.objectAtIndex(0), user);

    // A negative capacity behaves as zero, so even the first name is refused.
    ZBTagNameAccumulator none(-3);
    none.addItem(user);
    EXPECT_EQ(none.count(), 0);
}

} // namespace
