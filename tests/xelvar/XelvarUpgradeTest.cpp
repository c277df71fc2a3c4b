// The upgrade of tags stored under the old key, driven by a live query over an index of the
// fixture folder.

#include "XelvarFixture.h"

#include "platform/mdindex/index/MDIndex.h"
#include "xelvar/XelvarUpgrade.h"

#include <QDateTime>
#include <QTest>

namespace {

// Functions, not constants: the library's own constants may not be made yet at static start-up.
QString oldCopy()
{
    return Xelvar::spotlightKey(kXVUserTags);
}
QString newCopy()
{
    return Xelvar::spotlightKey(kMDItemXVUserTags);
}

// Keeps the index's store in a second temporary folder, outside the tree being indexed. A test
// makes its files, calls startIndexAndUpgrade, then runUpgrade, and waits for the results.
class XelvarUpgrade : public XelvarFixture {
protected:
    void SetUp() override
    {
        XelvarFixture::SetUp();
        MDIndex::Options options;
        options.roots = {dir.path()};
        options.storeFolder = store.path();
        index = std::make_unique<MDIndex>(options);
    }
    void TearDown() override
    {
        // The operation holds a plain pointer to the index, so it must go first. Both go before
        // the base class drains and deletes the backups.
        operation.reset();
        index.reset();
        XelvarFixture::TearDown();
    }

    QString fileWithOldTags(const QString& name, const QVariant& tags)
    {
        const QString path = makeFile(name);
        // setXAttr gives a result that tests false on success.
        EXPECT_FALSE(Xelvar::setXAttr(tags, oldCopy(), path));
        return path;
    }
    void startIndexAndUpgrade()
    {
        // Starts only the index; the upgrade waits for runUpgrade, which lets a test alter files
        // between the two.
        index->start();
        ASSERT_TRUE(index->waitUntilReady(std::chrono::seconds(60)));
    }
    void runUpgrade()
    {
        // Held in a member because the work continues after main() returns: tests wait for its
        // results, and later files need the query alive.
        operation = std::make_unique<XelvarUpgradeOperation>(index.get());
        operation->setItemPause(std::chrono::milliseconds(0));
        ASSERT_TRUE(operation->main());
    }
    static bool hasNewCopy(const QString& path) { return Xelvar::getXAttr(newCopy(), path).isValid(); }

    QTemporaryDir store;
    std::unique_ptr<MDIndex> index;
    std::unique_ptr<XelvarUpgradeOperation> operation;
};

TEST_F(XelvarUpgrade, CopiesTagsFoundOnlyUnderTheOldKeyWithATimeStamp)
{
    const QStringList tags{u"sea"_qs, u"sand"_qs};
    const QString oldOnly = fileWithOldTags(u"old-only.txt"_qs, tags);
    startIndexAndUpgrade();
    // A second of slack on each side tolerates a stamp stored in whole seconds: a start at 5.7 s
    // gives a bound of 4.7, which a stamp cut to 5 still passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    runUpgrade();
    // qWaitFor keeps processing events while it polls, so work queued on this thread can proceed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasNewCopy(oldOnly); }, 10000));

    EXPECT_EQ(Xelvar::getXAttr(newCopy(), oldOnly).toStringList(), tags);
    EXPECT_EQ(Xelvar::getXAttr(Xelvar::xelvarKey(kMDItemXVUserTags), oldOnly).toStringList(), tags);
    const QDateTime stamp = Xelvar::getXAttr(Xelvar::xelvarTimeKey(kMDItemXVUserTags), oldOnly).toDateTime();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTimeUtc().addSecs(1));

    // A file that arrives later is upgraded by the query's update.
    const QString later = fileWithOldTags(u"later.txt"_qs, QStringList{u"late"_qs});
    // Reports the new path directly and flushes, so the test need not depend on when a folder
    // watcher notices it.
    index->pathChanged(later);
    index->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasNewCopy(later); }, 10000));
    EXPECT_EQ(Xelvar::getXAttr(newCopy(), later).toStringList(), QStringList{u"late"_qs});
}

TEST_F(XelvarUpgrade, LeavesFilesWithTheNewCopyOrWithoutAnOldArrayUntouched)
{
    // The only file here that qualifies for an upgrade. The other three should show no change, so
    // this one gives the test something to wait for.
    const QString marker = fileWithOldTags(u"marker.txt"_qs, QStringList{u"m"_qs});
    const QString hasNew = fileWithOldTags(u"has-new.txt"_qs, QStringList{u"old"_qs});
    const QString stale = fileWithOldTags(u"stale.txt"_qs, QStringList{u"gone"_qs});
    const QString notArray = fileWithOldTags(u"not-array.txt"_qs, u"just text"_qs);
    startIndexAndUpgrade();
    // Written behind the index's back, so the query still lists these files.
    ASSERT_FALSE(Xelvar::setXAttr(QVariant(QStringList{u"new"_qs}), newCopy(), hasNew));
    // An invalid QVariant removes the attribute, leaving the file with none at all.
    ASSERT_FALSE(Xelvar::setXAttr(QVariant(), oldCopy(), stale));
    // Taken after the new copy is written, so an extra key or time stamp added by the upgrade
    // would show as a difference.
    const QStringList hasNewBefore = attributeNames(hasNew);
    runUpgrade();
    // The marker is upgraded in the same walk as the others.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasNewCopy(marker); }, 10000));

    EXPECT_EQ(attributeNames(hasNew), hasNewBefore);
    EXPECT_EQ(Xelvar::getXAttr(newCopy(), hasNew).toStringList(), QStringList{u"new"_qs});
    EXPECT_EQ(attributeNames(stale), QStringList());
    // A plain string under the old key is not a tag array: it stays in place and nothing is added
    // beside it.
    EXPECT_EQ(attributeNames(notArray), QStringList{oldCopy()});
}

TEST_F(XelvarUpgrade, AQueryThatDoesNotParseStartsNothing)
{
    startIndexAndUpgrade();
    // Built locally because runUpgrade asserts that main() succeeds. The unclosed parenthesis must
    // be set before main(), which then returns false.
    XelvarUpgradeOperation bad(index.get());
    bad.setMdQueryString(u"(kXVUserTags == "_qs);
    EXPECT_FALSE(bad.main());
}

} // namespace
