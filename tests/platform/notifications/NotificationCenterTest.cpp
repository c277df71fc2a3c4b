/*
 * Posts notifications to a NotificationCenter and checks which observers get them, in what order,
 * on which thread and until when. An observer is registered with a name, an object filter and a
 * callback, and stops either through its token or when an optional context QObject is destroyed.
 * Callbacks run inside postNotification, so the tests can check results right after posting, with
 * no event loop. The fixture gives each test a fresh center and an empty log.
 */
#include "platform/notifications/NotificationCenter.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Doc {
    int id = 0;
};

// Records which observer saw which notification, in order.
class NotificationCenterTest : public testing::Test {
protected:
    // Adds an observer that logs "tag:name" to `seen`. The default object is an invalid QVariant,
    // which means no filter. The callback holds `this`, so it may run only while the fixture
    // lives.
    int observe(const QString& tag, const QString& name, const QVariant& object = {})
    {
        return center.addObserver(name, object, [this, tag](const Notification& n) {
            seen.append(tag + QLatin1Char(':') + n.name);
        });
    }

    NotificationCenter center;
    QStringList seen;
};

TEST_F(NotificationCenterTest, ObjectFiltersSelectWhatEachObserverGets)
{
    auto docA = std::make_shared<Doc>(Doc{1});
    auto docB = std::make_shared<Doc>(Doc{1});   // equal contents, another identity
    QObject window;

    observe(QStringLiteral("any"), QStringLiteral("docChanged"));
    // A shared_ptr filter matches by the object pointed to, so docB does not pass for docA. The
    // path filter below matches by text instead.
    observe(QStringLiteral("a"), QStringLiteral("docChanged"), QVariant::fromValue(docA));
    observe(QStringLiteral("path"), QStringLiteral("docChanged"), QStringLiteral("/tmp/x.jpg"));
    observe(QStringLiteral("window"), QStringLiteral("docChanged"), QVariant::fromValue(&window));
    // Has no object filter, yet appears in none of the expected lists: the name must match first.
    observe(QStringLiteral("other"), QStringLiteral("otherName"));

    struct Case {
        const char* name;
        QVariant object;
        QStringList expected;
    };
    // The lists compare in order, so the cases also require observers to be called in the order
    // they were added.
    const Case cases[] = {
        {"null object reaches only unfiltered observers", QVariant(), {"any:docChanged"}},
        {"same shared document", QVariant::fromValue(docA), {"any:docChanged", "a:docChanged"}},
        {"another document with equal contents", QVariant::fromValue(docB), {"any:docChanged"}},
        {"equal path text", QVariant(QStringLiteral("/tmp/x.jpg")), {"any:docChanged", "path:docChanged"}},
        {"other path", QVariant(QStringLiteral("/tmp/y.jpg")), {"any:docChanged"}},
        {"same QObject", QVariant::fromValue(&window), {"any:docChanged", "window:docChanged"}},
    };
    for (const Case& c : cases) {
        seen.clear();
        center.postNotification(QStringLiteral("docChanged"), c.object);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST_F(NotificationCenterTest, DeliversNameObjectAndUserInfoOnThePostingThread)
{
    Notification received;
    std::thread::id thread;
    // Written on the posting thread and read here only after join(), which orders the two without
    // a lock.
    center.addObserver(QStringLiteral("n"), {}, [&](const Notification& n) {
        received = n;
        thread = std::this_thread::get_id();
    });
    std::thread poster([&] {
        center.postNotification(QStringLiteral("n"), QStringLiteral("obj"), {{QStringLiteral("k"), 5}});
    });
    // Taken before join(), because a joined std::thread no longer has an id to compare with.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(thread, posterId);
    EXPECT_EQ(received.name, QStringLiteral("n"));
    EXPECT_EQ(received.object, QVariant(QStringLiteral("obj")));
    EXPECT_EQ(received.userInfo.value(QStringLiteral("k")), QVariant(5));
}

TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersDuringDelivery)
{
    int first = 0;
    int second = 0;
    int third = 0;
    // The tokens are captured by reference: they get their values only after the callbacks are
    // built, and a copy would still hold 0.
    int secondToken = 0;
    int firstToken = 0;
    firstToken = center.addObserver(QStringLiteral("n"), {}, [&](const Notification&) {
        ++first;
        center.removeObserver(firstToken);
        center.removeObserver(secondToken);
    });
    secondToken = center.addObserver(QStringLiteral("n"), {}, [&](const Notification&) { ++second; });
    center.addObserver(QStringLiteral("n"), {}, [&](const Notification&) {
        ++third;
        // Posting from inside a delivery must not deadlock.
        center.postNotification(QStringLiteral("nested"));
    });
    center.postNotification(QStringLiteral("n"));
    center.postNotification(QStringLiteral("n"));
    // In the first post, the first observer removes itself and the second before the second's
    // turn, so `second` stays 0. Only the third is left for the second post, which gives 1, 0 and
    // 2.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 2);
}

TEST_F(NotificationCenterTest, ContextDestructionRemovesTheObserver)
{
    auto context = std::make_unique<QObject>();
    int calls = 0;
    // The last argument ties the observer to `context`; the post after its destruction must not
    // raise `calls` to 2.
    center.addObserver(QStringLiteral("n"), {}, [&](const Notification&) { ++calls; }, context.get());
    center.postNotification(QStringLiteral("n"));
    context.reset();
    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
    // The only observer is already gone, so neither token has anything to remove and both calls
    // must simply return.
    center.removeObserver(0);
    center.removeObserver(12345);
}

TEST_F(NotificationCenterTest, PostingAndObservingFromManyThreads)
{
    // Atomic because callbacks run on all eight posting threads. A post may also reach observers
    // that other threads hold at that moment, so the total varies from run to run and only its
    // lower bound, 8 * 200 = 1600, can be checked.
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const int token = center.addObserver(QStringLiteral("n"), {}, [&](const Notification&) { ++delivered; });
                center.postNotification(QStringLiteral("n"));
                center.removeObserver(token);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Each post reaches at least the observer its own thread added just before.
    EXPECT_GE(delivered.load(), 8 * 200);
}

} // namespace
