// Tags and rating operations: canonical lists, common tags and their replacement, ratings.

#include "XelvarFixture.h"

#include <QDateTime>

namespace {

using TagsTest = XelvarFixture;

const QString kCafeComposed = QStringLiteral("caf\u00e9");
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
    EXPECT_FALSE(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kXVUserTags), path).isValid());
}

TEST_F(TagsTest, InvalidTagsWriteNothing)
{
    const QString path = makeFile("invalid");
    for (const QVariant& tags : {QVariant(QVariantList{QStringLiteral("a"), 3}), QVariant(QStringLiteral("a"))}) {
        const XelvarResult result = Xelvar::setUserTags(tags, path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->code, kXelvarParameterError);
    }
    EXPECT_TRUE(attributeNames(path).isEmpty());
}

TEST_F(TagsTest, EmptyTagListIsStoredNotRemoved)
{
    const QString path = makeFile("empty");
    ASSERT_FALSE(Xelvar::setUserTags(QStringList{}, path));
    EXPECT_EQ(Xelvar::getXAttrMetaData(kMDItemXVUserTags, path), QVariant(QVariantList{}));
}

TEST_F(TagsTest, CommonTags)
{
    const QString a = makeFile("a");
    const QString b = makeFile("b");
    const QString none = makeFile("none");
    Xelvar::setUserTags(QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}, a);
    Xelvar::setUserTags(QStringList{QStringLiteral("blue"), QStringLiteral("green")}, b);

    EXPECT_EQ(Xelvar::getCommonUserTags({a, b}), QStringList{QStringLiteral("Blue")});
    EXPECT_EQ(Xelvar::getCommonUserTags({a}), (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
    EXPECT_TRUE(Xelvar::getCommonUserTags({}).isEmpty());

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
    ASSERT_EQ(ExtendedAttributes::set(unreadable, Xelvar::spotlightKey(kMDItemXVUserTags), "bplist00broken"), 0);
    const QVariant valueBefore = Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), unreadable);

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

    const struct {
        double asked;
        double stored;
    } rows[] = {{3, 3}, {7, 5}, {5, 5}, {0.5, 0.5}, {0, 0}, {-1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        Xelvar::setRating(3, path);
        EXPECT_FALSE(Xelvar::setRating(row.asked, path));
        EXPECT_EQ(Xelvar::getRating(path), row.stored);
        EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemStarRating), path).isValid(), row.stored > 0);
        EXPECT_TRUE(Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemStarRating), path).isValid());
    }
}

TEST(TagOrderTest, OrderedArrayWithDict)
{
    const QMap<QString, QString> ab{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ab, {QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("a")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const QMap<QString, QString> ad{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("d"), QStringLiteral("D")}};
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ad, {QStringLiteral("a")}), (QStringList{QStringLiteral("a"), QStringLiteral("D")}));
    EXPECT_EQ(Xelvar::orderedArrayWithDict(ad, {}), (QStringList{QStringLiteral("A"), QStringLiteral("D")}));
}

TEST(TagOrderTest, RemoveDuplicateTags)
{
    EXPECT_EQ(Xelvar::removeDuplicateTags({QStringLiteral("Beach"), QStringLiteral("beach"), QStringLiteral("Sun")}),
              (QStringList{QStringLiteral("Beach"), QStringLiteral("Sun")}));
    EXPECT_EQ(Xelvar::removeDuplicateTags({kCafeDecomposed, kCafeComposed}), QStringList{kCafeDecomposed});
    // Not trimmed, empty strings kept.
    EXPECT_EQ(Xelvar::removeDuplicateTags({QStringLiteral(" a"), QString(), QStringLiteral("a")}),
              (QStringList{QStringLiteral(" a"), QString(), QStringLiteral("a")}));
}

} // namespace
