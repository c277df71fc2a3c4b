// Tags and rating operations: canonical lists, common tags and their replacement, ratings.

#include "XelvarFixture.h"

#include "platform/plist/PropertyList.h"

#include <QDateTime>

#include <cerrno>
#include <limits>

namespace {

using TagsTest = XelvarFixture;

// Pins down what Xelvar stores and reads back for tags and star ratings on real files. Writes go
// through its setters and are then checked attribute by attribute, while values from elsewhere,
// broken ones included, are planted with ExtendedAttributes before a read. Tags are kept in four
// attributes with time stamps beside them, and several tests check that these stay in step when a
// write is refused or unnecessary. The last two tests cover list functions that touch no file.
const QString kCafeComposed = QStringLiteral("caf\u00e9");
// An e followed by a combining accent. It looks like the composed form above but differs from it
// in a plain string comparison.
const QString kCafeDecomposed = QStringLiteral("cafe\u0301");

TEST_F(TagsTest, SetUserTagsStoresTheCanonicalListUnderEveryKey)
{
    const QString path = makeFile("beach.jpg");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{QStringLiteral("Beach"), QStringLiteral("beach"), QStringLiteral("Sun"),
                                                 kCafeComposed, QStringLiteral("CAF\u00c9")},
                                     path));
    const QVariant expected(QStringList{QStringLiteral("Beach"), QStringLiteral("Sun"), kCafeDecomposed});
    const QVariantList expectedList = expected.toList();
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::spotlightKey(kMDItemXVUserTags), path).toList(), expectedList);
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), path).toList(), expectedList);
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::spotlightKey(kXVUserTags), path).toList(), expectedList);
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kXVUserTags), path).toList(), expectedList);
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(path), expected.toStringList());

    for (const QString& stamp : {Xelvar::xelvarTimeKey(kMDItemXVUserTags), Xelvar::xelvarTimeKey(kMDItemXVUserTagTime)})
        EXPECT_EQ(Xelvar::getXAttr(stamp, path).typeId(), QMetaType::QDateTime) << qPrintable(stamp);
    EXPECT_EQ(Xelvar::getXAttrMetaData(kMDItemXVUserTagTime, path).typeId(), QMetaType::QDateTime);
    // The older key receives the tags but no time stamp of its own.
    EXPECT_FALSE(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kXVUserTags), path).isValid());
}

TEST_F(TagsTest, InvalidTagsWriteNothing)
{
    const QString path = makeFile("invalid");
    // One list with a number in it and one bare text instead of a list. Both must be refused
    // before the first write, so not even a time stamp may appear on the file.
    for (const QVariant& tags : {QVariant(QVariantList{QStringLiteral("a"), 3}), QVariant(QStringLiteral("a"))}) {
        const XelvarResult result = Xelvar::setUserTags(tags, path);
        // A XelvarResult that tests true holds an error; success tests false.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code, kXelvarParameterError);
    }
    EXPECT_TRUE(attributeNames(path).isEmpty());
}

TEST_F(TagsTest, EmptyTagListIsStoredNotRemoved)
{
    const QString path = makeFile("empty");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{}, path));
    // An empty list stays readable as a value, so a file without tags can be told from one whose
    // attribute is missing, which reads as an invalid variant.
    EXPECT_EQ(Xelvar::getXAttrMetaData(kMDItemXVUserTags, path), QVariant(QVariantList{}));
}

TEST_F(TagsTest, CommonTags)
{
    const QString a = makeFile("a");
    const QString b = makeFile("b");
    const QString none = makeFile("none");
    Xelvar::setUserTags(QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}, a);
    Xelvar::setUserTags(QStringList{QStringLiteral("blue"), QStringLiteral("green")}, b);

    // Letter case is ignored when comparing, and the spelling of the first file is returned: Blue
    // from a, not blue from b.
    EXPECT_EQ(Xelvar::getCommonUserTags({a, b}), QStringList{QStringLiteral("Blue")});
    EXPECT_EQ(Xelvar::getCommonUserTags({a}), (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
    EXPECT_TRUE(Xelvar::getCommonUserTags({}).isEmpty());

    // Starts out as an error, so the check below shows that the call clears it. An untagged file
    // only makes the common list empty.
    XelvarResult error = XelvarError::parameterError();
    EXPECT_TRUE(Xelvar::getCommonUserTags({a, none}, &error).isEmpty());
    EXPECT_FALSE(error);
}

TEST_F(TagsTest, ReplacingCommonTagsKeepsEachFilesOwnTags)
{
    const QString a = makeFile("a");
    const QString sky = makeFile("sky");
    Xelvar::setUserTags(QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}, a);
    Xelvar::setUserTags(QStringList{QStringLiteral("Sky")}, sky);
    const QVariant skyStamp = Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemXVUserTags), sky);

    // File a loses Blue and gains Sky at the end. The other file has no Blue and already has Sky,
    // so its list would not change; its unchanged stamp shows that it was not written. A needless
    // new stamp would make its tags look newer than they are to a later restore.
    EXPECT_FALSE(Xelvar::setCommonUserTags({a, sky}, {QStringLiteral("Blue")}, {QStringLiteral("Sky")}));
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(a), (QStringList{QStringLiteral("Red"), QStringLiteral("Sky")}));
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemXVUserTags), sky), skyStamp) << "left unwritten";

    EXPECT_FALSE(Xelvar::setCommonUserTags({a}, {}, {}));
}

TEST_F(TagsTest, FileWhoseTagsCannotBeReadIsLeftUntouched)
{
    const QString good = makeFile("good");
    const QString unreadable = makeFile("unreadable");
    Xelvar::setUserTags(QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}, good);
    Xelvar::setUserTags(QStringList{QStringLiteral("Keep"), QStringLiteral("Blue")}, unreadable);
    // Only one of the copies is broken and the others can still be read. The read must report an
    // error and not fall back on them.
    ASSERT_EQ(ExtendedAttributes::set(unreadable, Xelvar::spotlightKey(kMDItemXVUserTags), "bplist00broken"), 0);
    const QVariant valueBefore = Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), unreadable);

    // Treating the unreadable list as empty would store Sky alone and lose Keep. The error is
    // returned for that file, yet the change to the readable one stands.
    const XelvarResult result = Xelvar::setCommonUserTags({good, unreadable}, {QStringLiteral("Blue")}, {QStringLiteral("Sky")});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->code, kXelvarSerialiseError);
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(good), (QStringList{QStringLiteral("Red"), QStringLiteral("Sky")}));
    EXPECT_EQ(ExtendedAttributes::get(unreadable, Xelvar::spotlightKey(kMDItemXVUserTags)).value, QByteArray("bplist00broken"));
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), unreadable), valueBefore);
}

TEST_F(TagsTest, Rating)
{
    const QString path = makeFile("rated");
    XelvarResult error;
    EXPECT_EQ(Xelvar::getRating(path, &error), 0.0);
    EXPECT_FALSE(error);
    // An unrated file asked to be unrated is as asked.
    EXPECT_FALSE(Xelvar::setRating(0, path));

    // A rating outside the scale is brought to its nearest end, so 7 is stored as 5 and -1 as 0.
    // Fractions such as 0.5 are kept.
    const struct {
        double asked;
        double stored;
    } rows[] = {{3, 3}, {7, 5}, {5, 5}, {0.5, 0.5}, {0, 0}, {-1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        // Every row starts from a rating of 3, so the rows that end at 0 have a value to remove.
        Xelvar::setRating(3, path);
        EXPECT_FALSE(Xelvar::setRating(row.asked, path));
        EXPECT_EQ(Xelvar::getRating(path), row.stored);
        EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemStarRating), path).isValid(), row.stored > 0);
        // Unrating removes the value but leaves a time stamp, which tells a deliberate removal
        // from a lost attribute.
        EXPECT_TRUE(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemStarRating), path).isValid());
    }
}

// ext4 keeps about 4 KB of attributes per file and a tag write stores four copies of the tags:
// 51 tags of 11 characters fit once or twice, not four times. Whatever copy fails, the file must
// keep the tags it had under every key, so searches and the tag editor agree.
TEST_F(TagsTest, TagsTooManyForTheFileSystemLeaveEveryAttributeAsItWas)
{
    const QString path = makeFile("full");
    const int probe = ExtendedAttributes::set(path, QStringLiteral("probe"), "x");
    if (probe == ENOTSUP || probe == EOPNOTSUPP)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    // The probe must be gone before the attributes are recorded below, or it would count among
    // those to be preserved.
    ASSERT_EQ(ExtendedAttributes::remove(path, QStringLiteral("probe")), 0);
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{QStringLiteral("Old"), QStringLiteral("Tags")}, path));
    ASSERT_TRUE(drainBackups());
    QMap<QString, QByteArray> before;
    for (const QString& name : attributeNames(path))
        before.insert(name, ExtendedAttributes::get(path, name).value);

    QStringList many;
    for (int i = 0; i < 51; ++i)
        many.append(QStringLiteral("tag-%1-abcd").arg(i, 3, 10, QLatin1Char('0')));
    const XelvarResult result = Xelvar::setUserTags(many, path);
    if (!result)
        GTEST_SKIP() << "the temporary folder's file system holds four copies of 51 tags";

    // Which of the two errors comes back depends on the file system.
    EXPECT_TRUE(result->isPOSIX(ENOSPC) || result->isPOSIX(E2BIG)) << result->code;
    EXPECT_TRUE(result->info().contains(QStringLiteral("do not fit"))) << result->info().toStdString();
    QMap<QString, QByteArray> after;
    for (const QString& name : attributeNames(path))
        after.insert(name, ExtendedAttributes::get(path, name).value);
    // Comparing the names first catches an attribute added by a half-done write; the loop then
    // compares the contents byte for byte. The maps sort by name, so the order in which the file
    // system lists attributes does not matter.
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(Xelvar::getUserTagsNoRestore(path), (QStringList{QStringLiteral("Old"), QStringLiteral("Tags")}));
}

TEST_F(TagsTest, RatingsStoredByOthersCountOnlyWithinTheScale)
{
    const QString path = makeFile("rated elsewhere");
    // A stored number outside the scale reads as unrated instead of being brought to the nearest
    // end: 5.5 gives 0, while setRating would turn 7 into 5. A boolean is not taken as 1, nor the
    // text 4 as a number. None of these is an error.
    const struct {
        const char* name;
        QVariant stored;
        double read;
    } rows[] = {
        {"real", 2.5, 2.5},
        {"integer", qint64(4), 4},
        {"top of the scale", 5.0, 5},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0},
        {"huge integer", qint64(9'200'000'000'000'000'000), 0},
        {"above the scale", 5.5, 0},
        {"negative", -2.0, 0},
        {"boolean", true, 0},
        {"text", QStringLiteral("4"), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(ExtendedAttributes::set(path, Xelvar::spotlightKey(kMDItemStarRating), PropertyList::encode(row.stored)), 0);
        XelvarResult error;
        EXPECT_EQ(Xelvar::getRating(path, &error), row.read);
        EXPECT_FALSE(error);
    }
    // Not a number has no nearest end of the scale, so setting it is an error, unlike 7 or -1.
    EXPECT_TRUE(Xelvar::setRating(std::numeric_limits<double>::quiet_NaN(), path));
}

TEST_F(TagsTest, StoredTagsThatAreNotAllTextAreAnError)
{
    const QString path = makeFile("tagged elsewhere");
    // One wrong element spoils the whole list: Red is not returned by itself in the second row. A
    // caller that got only Red and wrote it back would drop the rest.
    const struct {
        const char* name;
        QVariantList stored;
    } rows[] = {
        {"integers", QVariantList{qint64(1), qint64(2)}},
        {"a dictionary among texts", QVariantList{QStringLiteral("Red"), QVariantMap{{QStringLiteral("a"), true}}}},
        {"a nested list", QVariantList{QVariantList{QStringLiteral("Red")}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(ExtendedAttributes::set(path, Xelvar::spotlightKey(kMDItemXVUserTags), PropertyList::encode(row.stored)), 0);
        XelvarResult error;
        EXPECT_EQ(Xelvar::getUserTagsNoRestore(path, &error), QStringList());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, kXelvarSerialiseError);
    }
}

TEST(TagOrderTest, OrderedArrayWithDict)
{
    const QMap<QString, QString> ab{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    // The list gives the order and the spelling, the map only says which tags belong. Here x is
    // left out because the map lacks it, and b and a appear as the list spells them.
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ab, {QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const QMap<QString, QString> ad{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("d"), QStringLiteral("D")}};
    // Tags the list does not mention follow at the end in the order of the map's keys, spelled as
    // the map's values: d is missing from the list, so D is added.
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ad, {QStringLiteral("a")}), (QStringList{QStringLiteral("a"), QStringLiteral("D")}));
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ad, {}), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
}

TEST(TagOrderTest, RemoveDuplicateTags)
{
    EXPECT_EQ(Xelvar::removeDuplicateTags({QStringLiteral("Beach"), QStringLiteral("beach"), QStringLiteral("Sun")}),
              (QStringList{QStringLiteral("Beach"), QStringLiteral("Sun")}));
    // Both ways of writing the accent count as one tag, so a single entry is left.
    EXPECT_EQ(Xelvar::removeDuplicateTags({kCafeDecomposed, kCafeComposed}), QStringList{kCafeDecomposed});
    // Not trimmed, empty strings kept.
    EXPECT_EQ(Xelvar::removeDuplicateTags({QStringLiteral(" a"), QString(), QStringLiteral("a")}),
              (QStringList{QStringLiteral(" a"), QString(), QStringLiteral("a")}));
}

} // namespace
