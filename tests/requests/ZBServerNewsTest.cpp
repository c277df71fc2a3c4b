/*
 * Checks that announcements made on the test's thread are queued to each listener's own context,
 * one living on a started QThread and one on the test's thread, and that removing a listener by
 * its token ends its calls.
 */
#include "requests/ZBServerNews.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

// Word from a server reaches each listener on its own context's thread, and no listener that left.

namespace {

TEST(ServerNewsTest, ListenersHearOnTheirContextsThreadUntilTheyLeave)
{
    QThread other;
    other.start();
    QObject onOther;
    onOther.moveToThread(&other);
    QObject onMain;

    ZBServerNews news;
    std::atomic<QThread*> heardOn{nullptr};
    std::atomic<int> mainHeard{0};
    news.addListener(&onOther, [&] { heardOn = QThread::currentThread(); });
    const int mainToken = news.addListener(&onMain, [&] { ++mainHeard; });

    news.announce();
    EXPECT_EQ(mainHeard.load(), 0) << "queued, never called from inside announce";
    EXPECT_TRUE(QTest::qWaitFor([&] { return heardOn.load() != nullptr && mainHeard.load() == 1; }, 5000));
    EXPECT_EQ(heardOn.load(), &other);

    news.removeListener(mainToken);
    news.announce();
    // Delivers whatever is posted to this thread, so a call still queued for the removed listener
    // would show in the count.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(mainHeard.load(), 1);

    other.quit();
    other.wait();
}

} // namespace
