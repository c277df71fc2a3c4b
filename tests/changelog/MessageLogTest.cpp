#include "changelog/ZBMessageLog.h"
#include "platform/files/ReferenceDate.h"

#include <gtest/gtest.h>

#include <QHash>

#include <atomic>
#include <thread>

namespace {

// A clock the test moves by hand.
struct FakeClock {
    double now = 1000;
    ZBMessageLog::Clock clock()
    {
        return [this] { return now; };
    }
};

QStringList describe(const QList<ZBEngineMessage>& messages)
{
    QStringList lines;
    for (const ZBEngineMessage& m : messages)
        lines.append(QStringLiteral("%1=%2@%3").arg(m.key, m.value).arg(m.time));
    return lines;
}

TEST(EngineLog, KeepsTheNewestEntryPerChangeName)
{
    FakeClock time;
    ZBMessageLog log(ZBMessageLog::Retention::NewestPerValue, time.clock());
    log.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationTagsChanged"));
    time.now = 1001;
    log.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationSizeChanged"));
    time.now = 1002;
    log.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationTagsChanged"));
    time.now = 5000;  // engine entries never age
    EXPECT_EQ(describe(log.messagesSince(0)),
              (QStringList{QStringLiteral("notification=ZBNotificationSizeChanged@1001"),
                           QStringLiteral("notification=ZBNotificationTagsChanged@1002")}));
}

TEST(GlobalLog, ReplacesSameKindAndValueAndAgesOutOnAdd)
{
    FakeClock time;
    ZBMessageLog log(ZBMessageLog::Retention::NewestPerValueWithin60s, time.clock());
    log.addMessage(QStringLiteral("docMetaChanged"), QStringLiteral("/a"));
    log.addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/a"));
    time.now = 1010;
    log.addMessage(QStringLiteral("docMetaChanged"), QStringLiteral("/a"));
    EXPECT_EQ(describe(log.messagesSince(0)), (QStringList{QStringLiteral("docFileChanged=/a@1000"),
                                                           QStringLiteral("docMetaChanged=/a@1010")}));
    time.now = 1069;  // the first entry is 69 s old, but nothing trims without an add
    EXPECT_EQ(log.messagesSince(0).size(), 2);
    time.now = 1060;
    log.addMessage(QStringLiteral("paletteProgress"), QStringLiteral("5_10"));
    EXPECT_EQ(describe(log.messagesSince(0)), (QStringList{QStringLiteral("docMetaChanged=/a@1010"),
                                                           QStringLiteral("paletteProgress=5_10@1060")}))
        << "an entry exactly 60 s old goes";
}

// Long runs of entries, many of them replacing earlier ones, some ageing out, and once a clock set
// back: the log reads at every step as the rule says, which a plain list kept by the rule shows.
TEST(GlobalLog, LongRunsReadAsTheRuleSays)
{
    for (const auto retention : {ZBMessageLog::Retention::NewestPerValue, ZBMessageLog::Retention::NewestPerValueWithin60s}) {
        const bool ages = retention == ZBMessageLog::Retention::NewestPerValueWithin60s;
        FakeClock time;
        ZBMessageLog log(retention, time.clock());
        QList<ZBEngineMessage> rule;
        for (int i = 0; i < 3000; ++i) {
            time.now += i == 1500 ? -30.0 : 0.05;
            const QString key = i % 3 ? QStringLiteral("docMetaChanged") : QStringLiteral("docFileChanged");
            const QString value = QStringLiteral("/p/%1").arg(i * 7 % 400);
            log.addMessage(key, value);
            const double now = log.messagesSince(-1e300).last().time;
            rule.removeIf([&](const ZBEngineMessage& m) {
                return (m.key == key && m.value == value) || (ages && now - m.time >= 60.0);
            });
            rule.append(ZBEngineMessage{key, value, now});
            if (i % 97 == 0 || i == 1500 || i == 2999) {
                ASSERT_EQ(describe(log.messagesSince(-1e300)), describe(rule)) << "after entry " << i << ", ages " << ages;
            }
        }
    }
}

TEST(MessagePoll, StrictlyNewerEngineEntriesFirst)
{
    FakeClock time;
    ZBMessageLog engine(ZBMessageLog::Retention::NewestPerValue, time.clock());
    ZBMessageLog global(ZBMessageLog::Retention::NewestPerValueWithin60s, time.clock());
    global.addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/x"));
    engine.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationResultsChanged"));
    time.now = 1005;
    global.addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/y"));
    EXPECT_EQ(describe(getMessagesSince(engine, 999.5, global)),
              (QStringList{QStringLiteral("notification=ZBNotificationResultsChanged@1000"),
                           QStringLiteral("docFileChanged=/x@1000"), QStringLiteral("docFileChanged=/y@1005")}));
    EXPECT_EQ(describe(getMessagesSince(engine, 1000, global)), (QStringList{QStringLiteral("docFileChanged=/y@1005")}))
        << "an entry at exactly the asked time is not returned";
}

// A client passes back the time each poll answered with. An entry logged in the same tick of the
// clock as that answer still comes, with the next poll, and no entry comes twice.
TEST(MessagePoll, EntryLoggedInTheTickOfTheAnswerComesNextTime)
{
    FakeClock time;
    ZBMessageLog engine(ZBMessageLog::Retention::NewestPerValue, time.clock());
    ZBMessageLog global(ZBMessageLog::Retention::NewestPerValueWithin60s, time.clock());
    engine.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationTagsChanged"));
    const ZBMessagePoll first = pollMessagesSince(engine, 999, global);
    EXPECT_EQ(describe(first.messages), QStringList{QStringLiteral("notification=ZBNotificationTagsChanged@1000")});
    EXPECT_EQ(first.time, 1000);

    // The clock has not moved: both entries share the answer's tick.
    engine.addMessage(QStringLiteral("notification"), QStringLiteral("ZBNotificationSizeChanged"));
    global.addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/a"));
    const ZBMessagePoll second = pollMessagesSince(engine, first.time, global);
    ASSERT_EQ(second.messages.size(), 2);
    EXPECT_EQ(second.messages[0].value, QStringLiteral("ZBNotificationSizeChanged"));
    EXPECT_EQ(second.messages[1].value, QStringLiteral("/a"));
    EXPECT_GT(second.messages[0].time, first.time);

    EXPECT_TRUE(pollMessagesSince(engine, second.time, global).messages.isEmpty());
}

// A window passes each answer's time back as a decimal text with six places. An entry logged in
// the tick of the answer comes with the next poll whatever the tick, and no entry comes twice.
TEST(MessagePoll, AnswerTimeReadBackFromSixDecimalsMissesNothing)
{
    // Ticks as a millisecond wall clock gives them: most are not the double nearest their text.
    constexpr qint64 kFirstMs = 1797538317000;
    int missed = 0, repeated = 0;
    for (qint64 ms = kFirstMs; ms < kFirstMs + 1000; ++ms) {
        FakeClock time;
        time.now = double(ms) / 1000.0 - kCFAbsoluteTimeIntervalSince1970;
        ZBMessageLog engine(ZBMessageLog::Retention::NewestPerValue, time.clock());
        ZBMessageLog global(ZBMessageLog::Retention::NewestPerValueWithin60s, time.clock());
        const ZBMessagePoll first = pollMessagesSince(engine, time.now - 1, global);
        global.addMessage(QStringLiteral("docMetaChanged"), QStringLiteral("/a"));
        const ZBMessagePoll second = pollMessagesSince(engine, QString::number(first.time, 'f', 6).toDouble(), global);
        missed += second.messages.size() == 1 ? 0 : 1;
        repeated += pollMessagesSince(engine, QString::number(second.time, 'f', 6).toDouble(), global).messages.size();
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(repeated, 0);
}

// An entry of one log logged in the tick of an answer is bumped past that answer's time; the
// other log's clock has not moved, and must not hold it back from the next poll.
TEST(MessagePoll, SameTickEntryOfOneLogIsNotHeldBackByTheOther)
{
    for (const bool intoEngine : {true, false}) {
        SCOPED_TRACE(intoEngine ? "engine log" : "global log");
        FakeClock time;
        ZBMessageLog engine(ZBMessageLog::Retention::NewestPerValue, time.clock());
        ZBMessageLog global(ZBMessageLog::Retention::NewestPerValueWithin60s, time.clock());
        const ZBMessagePoll first = pollMessagesSince(engine, 999, global);
        (intoEngine ? engine : global).addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/a"));
        const ZBMessagePoll second = pollMessagesSince(engine, first.time, global);
        EXPECT_EQ(second.messages.size(), 1);
        EXPECT_TRUE(pollMessagesSince(engine, second.time, global).messages.isEmpty());
        (intoEngine ? global : engine).addMessage(QStringLiteral("docFileChanged"), QStringLiteral("/b"));
        EXPECT_EQ(pollMessagesSince(engine, second.time, global).messages.size(), 1);
    }
}

// Writers on other threads and a client polling as fast as it can, on the real clock: every
// entry arrives exactly once.
TEST(MessagePoll, PollsRacingWritersDeliverEveryEntryOnce)
{
    ZBMessageLog engine(ZBMessageLog::Retention::NewestPerValue);
    ZBMessageLog global(ZBMessageLog::Retention::NewestPerValueWithin60s);
    constexpr int kPerWriter = 1500;
    std::atomic<int> running{2};
    std::vector<std::thread> writers;
    const auto write = [&running](ZBMessageLog& log, const QString& key) {
        for (int i = 0; i < kPerWriter; ++i)
            log.addMessage(key, QStringLiteral("/%1").arg(i));
        --running;
    };
    writers.emplace_back(write, std::ref(engine), QStringLiteral("notification"));
    writers.emplace_back(write, std::ref(global), QStringLiteral("docMetaChanged"));
    QHash<QString, int> seen;
    double since = ZBMessageLog::currentTime() - 60;
    bool last = false;
    while (!last) {
        last = running.load() == 0;  // one more poll after the writers are done
        const ZBMessagePoll poll = pollMessagesSince(engine, since, global);
        for (const ZBEngineMessage& message : poll.messages)
            ++seen[message.key + message.value];
        since = poll.time;
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(seen.size(), 2 * kPerWriter);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
}

TEST(MessagePoll, DictionaryForm)
{
    const ZBEngineMessage message{QStringLiteral("paletteProgress"), QStringLiteral("3_7"), 12.5};
    EXPECT_EQ(message.dictionary(), (QVariantMap{{QStringLiteral("paletteProgress"), QStringLiteral("3_7")},
                                                 {QStringLiteral("time"), 12.5}}));
}

TEST(MessagePoll, GlobalLogTakesWritersFromManyThreads)
{
    ZBMessageLog& global = ZBMessageLog::globalMessages();
    // Other tests of this process write to the same log: only what comes after this mark is ours.
    const double start = global.markRead();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t, &global] {
            for (int i = 0; i < 100; ++i)
                global.addMessage(QStringLiteral("docMetaChanged"), QStringLiteral("/t%1/%2").arg(t).arg(i % 10));
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(global.messagesSince(start).size(), 40);
}

} // namespace
