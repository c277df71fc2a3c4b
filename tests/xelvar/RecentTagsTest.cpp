// Recent tags in the shared domain.

#include "xelvar/XelvarPrefs.h"

#include "platform/defaults/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Checks the recent-tags list kept as one string list in a shared defaults domain, along with the
// limit on how often that domain is synchronised. The list tests write through
// updatePrefsRecentTags and read back through recentTags, and the fixture removes the key before
// and after each test because the list outlives a test. The synchronisation test passes its own
// times in, so it needs no waiting.
UserDefaults& shared()
{
    return UserDefaults::sharedDomain(QStringLiteral("com.xelvar.shared"));
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags.append(prefix + QString::number(i));
    return tags;
}

class RecentTagsTest : public testing::Test {
protected:
    void SetUp() override { shared().removeObjectForKey(QStringLiteral("recentlyEnteredTags")); }
    void TearDown() override { shared().removeObjectForKey(QStringLiteral("recentlyEnteredTags")); }
};

TEST_F(RecentTagsTest, NewTagsComeFirstOncePerLowerCase)
{
    EXPECT_TRUE(XelvarPrefs::recentTags().isEmpty());
    XelvarPrefs::updatePrefsRecentTags({}, {QStringLiteral("beach"), QStringLiteral("sun")});
    // The first argument holds the tags the file had before, so sun is not new and keeps its
    // place. Beach replaces beach and sea is added, which gives Beach, sea, sun.
    XelvarPrefs::updatePrefsRecentTags({QStringLiteral("sun")}, {QStringLiteral("sun"), QStringLiteral("Beach"), QStringLiteral("sea")});
    EXPECT_EQ(XelvarPrefs::recentTags(), (QStringList{QStringLiteral("Beach"), QStringLiteral("sea"), QStringLiteral("sun")}));

    // Tags already on the file are not moved to the front.
    XelvarPrefs::updatePrefsRecentTags({QStringLiteral("sun")}, {QStringLiteral("sun")});
    EXPECT_EQ(XelvarPrefs::recentTags().first(), QStringLiteral("Beach"));
}

TEST_F(RecentTagsTest, ListIsCappedAt201)
{
    shared().setObject(numbered(QStringLiteral("old"), 300), QStringLiteral("recentlyEnteredTags"));
    EXPECT_EQ(XelvarPrefs::recentTags().size(), 300) << "a longer list of another program is returned as it is";

    // Three new tags plus old1 to old198 make 201. OLD0 takes the place of old0, which is why the
    // old part starts at old1.
    XelvarPrefs::updatePrefsRecentTags({}, {QStringLiteral("n0"), QStringLiteral("OLD0"), QStringLiteral("n2")});
    const QStringList recent = XelvarPrefs::recentTags();
    ASSERT_EQ(recent.size(), 201);
    EXPECT_EQ(recent.mid(0, 4), (QStringList{QStringLiteral("n0"), QStringLiteral("OLD0"), QStringLiteral("n2"), QStringLiteral("old1")}));
    EXPECT_EQ(recent.last(), QStringLiteral("old198"));

    // With 250 new tags the expected list is 202 long: 201 of the new ones, then n0, the head of
    // the previous list.
    XelvarPrefs::updatePrefsRecentTags({}, numbered(QStringLiteral("many"), 250));
    EXPECT_EQ(XelvarPrefs::recentTags().size(), 202);
    EXPECT_EQ(XelvarPrefs::recentTags().last(), QStringLiteral("n0"));
}

TEST(RecentTagsSynchTest, SynchronisesAtMostEveryTenSeconds)
{
    // The last synchronisation is kept for the process: each run starts later than any before
    // it, and later than the clock of the synchronisations other tests make (seconds since boot).
    static double start = 1e9;
    start += 100.0;
    EXPECT_TRUE(XelvarPrefs::synchPrefsIfItsBeenAWhileAt(start));
    EXPECT_FALSE(XelvarPrefs::synchPrefsIfItsBeenAWhileAt(start + 5.0));
    EXPECT_FALSE(XelvarPrefs::synchPrefsIfItsBeenAWhileAt(start + 9.9));
    // Ten seconds exactly is enough. The refused calls at 5.0 and 9.9 must not restart the
    // interval, or this one would be refused too.
    EXPECT_TRUE(XelvarPrefs::synchPrefsIfItsBeenAWhileAt(start + 10.0));
}

} // namespace
