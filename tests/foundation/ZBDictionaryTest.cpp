/*
 * Tests the keyed map ZBDictionary and the string pool ZBPool that its keys go through by default.
 * Some tests run eight threads against one map or the pool and check the outcome after joining
 * them. Others compare strings by object identity, not by text, to show when a key is the pooled
 * copy and when it is the caller's own. The pool is shared by the whole process and keeps its
 * strings, so the capacity test depends on what ran before it.
 */
#include "foundation/ZBDictionary.h"
#include "foundation/ZBPool.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

QString runtimeString(const char* text)
{
    // Built at run time, so no two calls share character data by accident.
    return QString::fromUtf8(QByteArray(text));
}

} // namespace

TEST(ZBDictionary, EightThreadsWritingReadingAndRemovingKeepEveryEntry)
{
    ZBDictionary<std::shared_ptr<int>> map;
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&map, t] {
            for (int k = 0; k < kKeysPerThread; ++k) {
                // Thread number and index make the key unique to one thread, and t * 2000 + k
                // gives it a value of its own, so a lost or swapped entry shows up in the final
                // check.
                const QString key = QStringLiteral("t%1-k%2").arg(t).arg(k);
                map.setObject(std::make_shared<int>(t * kKeysPerThread + k), key);
                // A shared key all threads fight over, read back and removed again.
                map.setObject(std::make_shared<int>(k), QStringLiteral("shared"));
                // Another thread may have removed the shared entry since the write above, so a
                // missing value is allowed and only a present one is looked at.
                if (auto value = map.objectForKey(QStringLiteral("shared"))) {
                    EXPECT_GE(*value, 0);
                }
                if (k % 3 == 0)
                    map.removeObjectForKey(QStringLiteral("shared"));
                // No thread removes another's own keys, so this one must be there whatever the
                // others are doing.
                EXPECT_TRUE(map.objectExistsForKey(key));
                // Growing the map and taking snapshots happens 20 times per thread, in the middle
                // of the other threads' writes.
                if (k % 100 == 0) {
                    map.makeDictionaryBigger();
                    (void)map.allKeys();
                    (void)map.allValues();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    // The last round has k = 1999, which is not a multiple of 3, so the shared key may be left
    // behind. It has to go before the count can be exactly 8 * 2000 = 16000.
    map.removeObjectForKey(QStringLiteral("shared"));
    EXPECT_EQ(map.count(), quint32(kThreads * kKeysPerThread));
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysPerThread; k += 97) {
            auto value = map.objectForKey(QStringLiteral("t%1-k%2").arg(t).arg(k));
            ASSERT_TRUE(value);
            EXPECT_EQ(*value, t * kKeysPerThread + k);
        }
    }
}

TEST(ZBDictionary, ValueHandedOutOutlivesRemovalByAnotherThread)
{
    ZBDictionary<std::shared_ptr<QString>> map;
    map.setObject(std::make_shared<QString>(QStringLiteral("payload")), QStringLiteral("k"));
    auto held = map.objectForKey(QStringLiteral("k"));
    // Joining at once makes sure the removal is finished before the held value is checked. The
    // copied shared_ptr is what keeps the string alive.
    std::thread([&map] { map.removeAllObjects(); }).join();
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, QStringLiteral("payload"));
    EXPECT_EQ(map.count(), 0u);
}

TEST(ZBDictionary, NilValuesAndNilKeysLeaveTheMapUnchanged)
{
    ZBDictionary<QVariant> map;
    map.setObject(QVariant(1), QStringLiteral("a"));
    // An invalid QVariant neither replaces the stored value nor removes the entry, and a null key
    // adds nothing.
    map.setObject(QVariant(), QStringLiteral("a"));
    map.setObject(QVariant(2), QString());
    EXPECT_EQ(map.objectForKey(QStringLiteral("a")), QVariant(1));
    EXPECT_EQ(map.count(), 1u);
    EXPECT_FALSE(map.objectForKey(QString()).isValid());
    EXPECT_FALSE(map.objectExistsForKey(QString()));
    EXPECT_FALSE(map.objectForKey(QStringLiteral("absent")).isValid());
}

TEST(ZBDictionary, EmptyMapHasEmptySnapshots)
{
    ZBDictionary<QVariant> small(10);
    ZBDictionary<QVariant> presized(11);
    for (auto* map : {&small, &presized}) {
        EXPECT_EQ(map->count(), 0u);
        EXPECT_TRUE(map->allKeys().isEmpty());
        EXPECT_TRUE(map->allValues().isEmpty());
        map->setObject(QVariant(7), QStringLiteral("seven"));
        EXPECT_EQ(map->objectForKey(QStringLiteral("seven")), QVariant(7));
    }
    // Room for the 11 entries asked for must really be reserved; a single entry is stored at this
    // point.
    EXPECT_GE(presized.dict().capacity(), 11);
}

TEST(ZBDictionary, InternedKeysAreOneObjectAcrossMaps)
{
    ZBDictionary<QVariant> first;
    ZBDictionary<QVariant> second;
    const QString keyA = runtimeString("interned-across-maps");
    const QString keyB = runtimeString("interned-across-maps");
    // Equal text in two separate objects is the premise: if the keys already shared data, the
    // identity checks below would prove nothing.
    ASSERT_FALSE(ZBPool::isSameObject(keyA, keyB));

    first.setObject(QVariant(1), keyA);
    second.setObject(QVariant(2), keyB);

    const QString storedFirst = first.storedKey(keyA);
    const QString storedSecond = second.storedKey(keyB);
    EXPECT_TRUE(ZBPool::isSameObject(storedFirst, storedSecond));
    EXPECT_TRUE(ZBPool::isSameObject(storedFirst, ZBPool::pooledString(keyA)));
    EXPECT_FALSE(ZBPool::isSameObject(storedFirst, keyA));
    // Lookups need not pass the pooled copy.
    EXPECT_EQ(second.objectForKey(runtimeString("interned-across-maps")), QVariant(2));
}

TEST(ZBDictionary, ReadOnlyKeysAreStoredAsPassed)
{
    ZBDictionary<QVariant> map;
    // Called before the first insertion, this makes the map keep the caller's string instead of
    // the pooled one.
    map.keysAreReadOnly();
    const QString key = runtimeString("kept-as-passed");
    map.setObject(QVariant(1), key);
    EXPECT_TRUE(ZBPool::isSameObject(map.storedKey(key), key));
    EXPECT_FALSE(ZBPool::isSameObject(map.storedKey(key), ZBPool::pooledString(key)));
}

TEST(ZBPool, ChangingTheCallersStringAfterwardsReachesNeitherPoolNorKeys)
{
    QString mutableText = runtimeString("mutable-text");
    const QString pooled = ZBPool::pooledString(mutableText);
    ZBDictionary<QVariant> map;
    map.setObject(QVariant(1), mutableText);

    // QString shares its data until it is written to, so this append gives the caller a buffer of
    // its own and leaves the pooled text alone.
    mutableText.append(QStringLiteral("-changed"));
    mutableText[0] = QLatin1Char('M');

    EXPECT_EQ(pooled, QStringLiteral("mutable-text"));
    EXPECT_EQ(map.allKeys(), QStringList{QStringLiteral("mutable-text")});
    EXPECT_TRUE(ZBPool::isSameObject(ZBPool::pooledString(runtimeString("mutable-text")), pooled));
}

TEST(ZBPool, KeepsNoReferenceToACallersRawBuffer)
{
    std::vector<QChar> buffer{QLatin1Char('r'), QLatin1Char('a'), QLatin1Char('w'), QLatin1Char('!')};
    // fromRawData makes no copy, so this string reads straight from the vector. Overwriting the
    // vector in place would turn a pooled string that still pointed there into "xxxx".
    const QString raw = QString::fromRawData(buffer.data(), qsizetype(buffer.size()));
    const QString pooled = ZBPool::pooledString(raw);
    buffer.assign(buffer.size(), QLatin1Char('x'));
    EXPECT_EQ(pooled, QStringLiteral("raw!"));
}

TEST(ZBPool, EightThreadsInterningTheSameTextsGetOneObjectEach)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 500;
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own row, so the results need no lock.
    std::vector<std::vector<QString>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, t] {
            for (int i = 0; i < kTexts; ++i)
                results[t].push_back(ZBPool::pooledString(QStringLiteral("concurrent-%1").arg(i)));
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t) {
        for (int i = 0; i < kTexts; ++i)
            ASSERT_TRUE(ZBPool::isSameObject(results[0][i], results[t][i])) << i;
    }
}

TEST(ZBPool, CapacityDoublesOnceMoreThanSixTenthsAreInUse)
{
    // Initialising twice, with either argument, must still leave the capacity at 80000.
    ZBPool::intializeGlobals(false);
    ZBPool::intializeGlobals(true);
    // The pool never lets a string go: a repeated run would find it grown by the run before,
    // and each run would have to fill twice the room of the last.
    static bool ran = false;
    if (std::exchange(ran, true))
        GTEST_SKIP() << "the pool grows once per process";
    ASSERT_EQ(ZBPool::capacity(), 80000) << "another test grew the pool first";
    int next = 0;
    // Six tenths of 80000 is 48000, so the loop stops with 48001 strings in the pool. Growth is
    // decided when a string is added, from the count before it: the 48001st still finds 48000 in
    // use, and only the next one doubles the room. Strings pooled by earlier tests count too,
    // which is why the loop watches the count and not its own index.
    while (ZBPool::count() <= 48000)
        ZBPool::pooledString(QStringLiteral("fill-%1").arg(next++));
    EXPECT_EQ(ZBPool::capacity(), 80000);
    ZBPool::pooledString(QStringLiteral("fill-%1").arg(next++));
    EXPECT_EQ(ZBPool::capacity(), 160000);
}
