#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "documents/ZBDocLocks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace DocumentsTest;

namespace {

// Whether another thread finds the document's lock taken.
bool lockTakenElsewhere(const ZBDoc* doc)
{
    return std::async(std::launch::async, [doc] {
               std::recursive_mutex& lock = ZBDocLocks::lockFor(doc);
               if (!lock.try_lock())
                   return true;
               lock.unlock();
               return false;
           })
        .get();
}

// A visit of many documents under their shared locks reaches each document once, with its own
// lock held, whatever lock it shares and wherever it lies in the list; what is asked ahead for a
// document is asked under the same hold, before its visit.
TEST(ZBDocLocksTest, AVisitReachesEachDocumentOnceUnderItsLock)
{
    QTemporaryDir dir;
    QList<ZBDocRef> docs;
    for (int i = 0; i < 150; ++i) {
        const QString path = dir.path() + QStringLiteral("/visited%1.png").arg(i);
        makeImage(path);
        docs.append(ZBDocCache::docAtPath(path));
        ASSERT_TRUE(docs.back());
    }
    std::vector<int> visits(size_t(docs.size()), 0);
    std::vector<int> aheads(size_t(docs.size()), 0);
    int aheadAfterVisit = 0;
    int unheld = 0;
    ZBDocLocks::visitUnderTheirLocks(
        docs,
        [&](size_t i) {
            ++visits[i];
            // Asking another thread for every visit would be slow: one in seven tells enough.
            if (i % 7 == 0 && !lockTakenElsewhere(docs[qsizetype(i)].get()))
                ++unheld;
        },
        [&](size_t i) {
            ++aheads[i];
            if (visits[i] != 0)
                ++aheadAfterVisit;
            if (i % 7 == 3 && !lockTakenElsewhere(docs[qsizetype(i)].get()))
                ++unheld;
        });
    EXPECT_EQ(unheld, 0);
    EXPECT_EQ(aheadAfterVisit, 0);
    for (size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i], 1) << i;
        EXPECT_EQ(aheads[i], 1) << i;
    }

    int calls = 0;
    ZBDocLocks::visitUnderTheirLocks(QList<ZBDocRef>(), [&](size_t) { ++calls; }, [&](size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
