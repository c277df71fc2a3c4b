#include "documents/ZBPathCache.h"
#include "documents/ZBPathCacheChildren.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QString childName(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
}

ZBPathCacheRef makeChild(const ZBPathCacheRef& parent, const QString& name)
{
    return std::make_shared<ZBPathCache>(name, parent);
}

} // namespace

// Every size around the change from the short list to the table and through several growths;
// then removal of every other child and of a run of neighbours, which must leave every remaining
// child findable (a removal that broke a probe run would hide the children after it).
TEST(ZBPathCacheChildrenTest, FindsEveryChildThroughGrowthAndRemoval)
{
    const ZBPathCacheRef parent = std::make_shared<ZBPathCache>(u"folder"_qs, nullptr);
    // Room made ahead, when given, for all of them at once, or for the rest once a few are in
    // (a short list turned into a table of that size).
    for (const int reservedAfter : {-1, 0, 3})
    for (const int count : {0, 1, int(ZBPathCacheChildren::kListMax), int(ZBPathCacheChildren::kListMax) + 1, 100, 5000}) {
        SCOPED_TRACE(testing::Message() << "room made after " << reservedAfter);
        ZBPathCacheChildren children;
        std::vector<ZBPathCacheRef> made;
        for (int i = 0; i < count; ++i) {
            if (i == reservedAfter)
                children.reserve(std::uint32_t(count - i));
            made.push_back(makeChild(parent, childName(i)));
            children.insert(made.back());
        }
        ASSERT_EQ(children.size(), std::uint32_t(count));
        EXPECT_EQ(children.values().size(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(children.find(childName(i)), made[size_t(i)]) << count << " children, child " << i;
        EXPECT_EQ(children.find(u"missing.jpg"_qs), nullptr);

        // A node of the same name that is not the child is not removed.
        if (count > 0) {
            const ZBPathCacheRef twin = makeChild(parent, childName(0));
            EXPECT_FALSE(children.remove(twin.get()));
        }
        for (int i = 0; i < count; i += 2)
            ASSERT_TRUE(children.remove(made[size_t(i)].get())) << count << " children, child " << i;
        for (int i = count / 2; i < count / 2 + count / 10; ++i) {
            if (i % 2) {
                ASSERT_TRUE(children.remove(made[size_t(i)].get()));
            }
        }
        std::uint32_t left = 0;
        for (int i = 0; i < count; ++i) {
            const bool removed = i % 2 == 0 || (i >= count / 2 && i < count / 2 + count / 10);
            EXPECT_EQ(children.find(childName(i)), removed ? nullptr : made[size_t(i)])
                << count << " children, child " << i;
            left += removed ? 0 : 1;
            if (removed) {
                EXPECT_FALSE(children.remove(made[size_t(i)].get())) << "removed twice";
            }
        }
        EXPECT_EQ(children.size(), left);
        // Removed places are reused.
        for (int i = 0; i < count; i += 2) {
            made[size_t(i)] = makeChild(parent, childName(i));
            children.insert(made[size_t(i)]);
            ASSERT_EQ(children.find(childName(i)), made[size_t(i)]);
        }
        const std::uint32_t expected = left + std::uint32_t(count + 1) / 2;
        EXPECT_EQ(children.size(), expected);
        EXPECT_EQ(children.takeAll().size(), qsizetype(expected));
        EXPECT_TRUE(children.isEmpty());
        EXPECT_EQ(children.find(childName(1)), nullptr);
    }
}

// findOrInsert adds a child once, whether the set is a short list, a table with room made ahead
// or one that grows on the way: a second node of the same name gets the first back and leaves the
// set as it was.
TEST(ZBPathCacheChildrenTest, FindOrInsertAddsEachNameOnce)
{
    const ZBPathCacheRef parent = std::make_shared<ZBPathCache>(u"folder"_qs, nullptr);
    for (const bool roomAhead : {false, true})
    for (const int count : {1, int(ZBPathCacheChildren::kListMax), int(ZBPathCacheChildren::kListMax) + 1, 100, 5000}) {
        SCOPED_TRACE(testing::Message() << count << " children" << (roomAhead ? ", room made ahead" : ""));
        ZBPathCacheChildren children;
        if (roomAhead)
            children.reserve(std::uint32_t(count));
        std::vector<ZBPathCacheRef> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(makeChild(parent, childName(i)));
            ASSERT_EQ(children.findOrInsert(made.back()), made.back()) << "child " << i;
            // Every other name is offered again at once, the rest once all are in.
            if (i % 2) {
                ASSERT_EQ(children.findOrInsert(makeChild(parent, childName(i))), made.back()) << "child " << i;
            }
        }
        for (int i = 0; i < count; i += 2)
            ASSERT_EQ(children.findOrInsert(makeChild(parent, childName(i))), made[size_t(i)]) << "child " << i;
        ASSERT_EQ(children.size(), std::uint32_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(children.find(childName(i)), made[size_t(i)]) << "child " << i;
    }
}

// A closed set gives every child it held, in either form, and stays empty and closed: clearing
// it (as its node's end does) must not open it again.
TEST(ZBPathCacheChildrenTest, ClosedSetGivesItsChildrenAndStaysClosed)
{
    const ZBPathCacheRef parent = std::make_shared<ZBPathCache>(u"folder"_qs, nullptr);
    for (const int count : {0, int(ZBPathCacheChildren::kListMax), 100}) {
        ZBPathCacheChildren children;
        for (int i = 0; i < count; ++i)
            children.insert(makeChild(parent, childName(i)));
        EXPECT_FALSE(children.isClosed());
        const QList<ZBPathCacheRef> taken = children.close();
        EXPECT_EQ(taken.size(), count);
        for (const ZBPathCacheRef& child : taken)
            EXPECT_EQ(child.use_count(), 1) << "the set kept " << child->fileName().toStdString();
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_TRUE(children.isClosed()) << count;
            EXPECT_TRUE(children.isEmpty());
            EXPECT_EQ(children.find(childName(0)), nullptr);
            EXPECT_TRUE(children.values().isEmpty());
            EXPECT_FALSE(children.remove(taken.isEmpty() ? nullptr : taken.first().get()));
            EXPECT_TRUE(children.takeAll().isEmpty());
            children.clear();
        }
    }
}

// Threads adding the same large set of files into one folder at once get one node per path.
TEST(ZBPathCacheChildrenTest, ConcurrentAddsMakeOneNodePerPath)
{
    const QString folder = u"/vosk-children-test/many"_qs;
    constexpr int kFiles = 3000;
    constexpr int kThreads = 8;
    std::vector<std::vector<ZBPathCacheRef>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread goes its own way round, half of them through the folder-and-name form.
            for (int n = 0; n < kFiles; ++n) {
                const int i = (n + t * 397) % kFiles;
                seen[size_t(t)].push_back(t % 2 ? ZBPathCache::addPath(folder, childName(i))
                                                : ZBPathCache::addPath(folder + u'/' + childName(i)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const ZBPathCacheRef folderNode = ZBPathCache::addPath(folder);
    EXPECT_EQ(folderNode->children().size(), kFiles);
    for (int t = 0; t < kThreads; ++t) {
        for (int n = 0; n < kFiles; ++n) {
            const int i = (n + t * 397) % kFiles;
            const ZBPathCacheRef& node = seen[size_t(t)][size_t(n)];
            ASSERT_EQ(node, folderNode->childWithFileName(childName(i))) << "thread " << t << ", file " << i;
            ASSERT_EQ(node->path(), folder + u'/' + childName(i));
        }
    }
}

// The folder-and-name form (an index item's own strings) gives the node the full path gives, and
// refuses the same over-long paths, counted in file-system bytes.
TEST(ZBPathCacheChildrenTest, FolderAndNameFormMatchesThePathForm)
{
    const qsizetype max = ZBPathCache::kMaxPathBytes;
    const QString deep = u"/vosk-children-test/"_qs + QString(200, u'd');
    struct Case {
        QString folder;
        QString name;
        bool fits;
    };
    const Case cases[] = {
        {u"/"_qs, u"top.jpg"_qs, true},
        {u"/vosk-children-test/caf\u00e9"_qs, u"\u65e5.png"_qs, true},
        {u"/"_qs, QString(max - 1, u'n'), true},
        {u"/"_qs, QString(max, u'n'), false},
        {deep, QString(max - deep.size() - 1, u'n'), true},
        {deep, QString(max - deep.size(), u'n'), false},
        // Three bytes each: with the slash in front, 1364 of them make 4093 bytes and 1365 make 4096.
        {u"/"_qs, QString(1364, QChar(0x65e5)), true},
        {u"/"_qs, QString(1365, QChar(0x65e5)), false},
    };
    for (const Case& c : cases) {
        const QString path = c.folder == u"/" ? u'/' + c.name : c.folder + u'/' + c.name;
        const ZBPathCacheRef node = ZBPathCache::addPath(c.folder, c.name);
        EXPECT_EQ(bool(node), c.fits) << path.size();
        EXPECT_EQ(ZBPathCache::addPath(path), node) << path.size();
        if (node) {
            EXPECT_EQ(node->path(), path);
        }
    }
}
