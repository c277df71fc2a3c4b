/*
 * Tests a settings store that lays values saved in a property-list file over registered defaults
 * held in memory. Each fixture test has its own file in a temporary folder and a store opened on
 * it. A second store from open() shows what really reached the disk, while writeAsAnotherProcess()
 * changes the file without the store's knowledge. The store picks up such changes when the event
 * loop runs, when it writes and when synchronize() is called. Observers are told when the value a
 * reader would get has changed, whichever layer or process caused it.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/plist/PropertyList.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("com.example.domain.plist"));
        defaults = open();
    }

    // Gives a separate store on the same file, which shares no memory with the first and has no
    // registered values of its own.
    std::unique_ptr<UserDefaults> open() { return std::make_unique<UserDefaults>(QStringLiteral("com.example.domain"), path); }

    // Another process's write, made the way such programs make it: whole file, then rename.
    void writeAsAnotherProcess(const QVariantMap& values)
    {
        ASSERT_TRUE(PropertyList::writeFile(path, values, PropertyList::Format::Xml));
    }

    // Reads the disk directly, so a value that exists only in the store's memory does not show up
    // here.
    QVariantMap fileContents() const { return PropertyList::readFile(path).value.toMap(); }

    QTemporaryDir dir;
    QString path;
    // Declared after the folder and so destroyed before it: the store is gone by the time its file
    // is deleted.
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(UserDefaultsTest, PersistentValuesLieOverRegisteredOnes)
{
    // The second registration is merged into the first: it replaces the height and leaves
    // ZBCloudKeywords registered.
    defaults->registerDefaults({{QStringLiteral("ZBCloudKeywords"), true}, {QStringLiteral("VKResultsHeight"), 210.0}});
    defaults->registerDefaults({{QStringLiteral("VKResultsHeight"), 300.0}});   // a later registration wins
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("ZBCloudKeywords")));
    EXPECT_EQ(defaults->doubleForKey(QStringLiteral("VKResultsHeight")), 300.0);
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("NeverRegistered")));
    // boolForKey can't tell an absent key from a stored false; an invalid QVariant can.
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("NeverRegistered")).isValid());

    // A saved false must hide the registered true and not be taken for a missing value.
    defaults->setBool(false, QStringLiteral("ZBCloudKeywords"));
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("ZBCloudKeywords")));
    // Registering again does not override what the user set.
    defaults->registerDefaults({{QStringLiteral("ZBCloudKeywords"), true}});
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("ZBCloudKeywords")));

    // Removing the saved value uncovers the registered one and takes the key out of the file.
    defaults->removeObjectForKey(QStringLiteral("ZBCloudKeywords"));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("ZBCloudKeywords")));
    EXPECT_FALSE(fileContents().contains(QStringLiteral("ZBCloudKeywords")));
}

TEST_F(UserDefaultsTest, ValuesSurviveInAnXmlFileWithTheirKinds)
{
    defaults->registerDefaults({{QStringLiteral("registered only"), qint64(5)}});
    defaults->setInteger(4096, QStringLiteral("int"));
    // A whole number saved as a real must come back as a Double, so the file has to keep the two
    // kinds apart.
    defaults->setDouble(3.0, QStringLiteral("real"));
    defaults->setObject(QStringList{QStringLiteral("/"), QStringLiteral("~")}, QStringLiteral("folders"));
    defaults->setObject(QVariantMap{{QStringLiteral("a"), qint64(1)}}, QStringLiteral("dict"));
    defaults->setObject(QStringLiteral("text"), QStringLiteral("string"));

    // No synchronize() call comes first: the setters themselves have to put the values in the
    // file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<?xml"));
    EXPECT_FALSE(fileContents().contains(QStringLiteral("registered only")));   // registered values stay in memory

    const auto reopened = open();
    // The kind is checked as well as the number, because integerForKey would also convert a value
    // of another kind.
    EXPECT_EQ(reopened->objectForKey(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(reopened->integerForKey(QStringLiteral("int")), 4096);
    EXPECT_EQ(reopened->objectForKey(QStringLiteral("real")).typeId(), QMetaType::Double);
    EXPECT_EQ(reopened->doubleForKey(QStringLiteral("real")), 3.0);
    EXPECT_EQ(reopened->stringArrayForKey(QStringLiteral("folders")), (QStringList{QStringLiteral("/"), QStringLiteral("~")}));
    EXPECT_EQ(reopened->dictionaryForKey(QStringLiteral("dict")).value(QStringLiteral("a")), QVariant(qint64(1)));
    EXPECT_EQ(reopened->stringForKey(QStringLiteral("string")), QStringLiteral("text"));
    EXPECT_FALSE(reopened->objectForKey(QStringLiteral("registered only")).isValid());
}

TEST_F(UserDefaultsTest, RefusesValuesAPropertyListCannotHold)
{
    defaults->setInteger(1, QStringLiteral("kept"));
    // A QSize has no property-list form. The refused call must leave the earlier 1 in memory and
    // on disk, not remove the key.
    defaults->setObject(QVariant::fromValue(QSize(1, 2)), QStringLiteral("kept"));
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("kept")), 1);
    EXPECT_EQ(fileContents().value(QStringLiteral("kept")), QVariant(qint64(1)));
}

TEST(UserDefaultsValues, TypedGettersConvertLikeADefaultsStore)
{
    struct Case {
        const char* name;
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        QString asString;
    };
    // 2.75 becomes 2, which shows truncation, since rounding would give 3. The text YES is true as
    // a bool but 0 as a number. Numbers and bools are not turned into text, and an array is not
    // unwrapped, even if its single element is true.
    const Case cases[] = {
        {"true", true, true, 1, 1.0, QString()},
        {"integer", qint64(7), true, 7, 7.0, QString()},
        {"zero", qint64(0), false, 0, 0.0, QString()},
        {"real", 2.75, true, 2, 2.75, QString()},
        {"YES text", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"number text", QStringLiteral("12"), true, 12, 12.0, QStringLiteral("12")},
        {"other text", QStringLiteral("no"), false, 0, 0.0, QStringLiteral("no")},
        {"array", QVariantList{true}, false, 0, 0.0, QString()},
    };
    QTemporaryDir dir;
    UserDefaults defaults(QStringLiteral("values"), dir.filePath(QStringLiteral("values.plist")));
    for (const Case& c : cases) {
        // One key is used for all the rows, so each value also replaces one of another kind.
        defaults.setObject(c.value, QStringLiteral("k"));
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), c.asBool) << c.name;
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("k")), c.asInteger) << c.name;
        EXPECT_EQ(defaults.doubleForKey(QStringLiteral("k")), c.asDouble) << c.name;
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("k")), c.asString) << c.name;
    }
    defaults.setObject(QVariantList{QStringLiteral("a"), qint64(1)}, QStringLiteral("mixed"));
    // One element that is not a string makes the whole string array empty, while arrayForKey still
    // returns both elements.
    EXPECT_TRUE(defaults.stringArrayForKey(QStringLiteral("mixed")).isEmpty());
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("mixed")).size(), 2);
}

TEST_F(UserDefaultsTest, ObserversHearChangesOfTheEffectiveValueOnly)
{
    QStringList heard;
    defaults->addObserver(QStringLiteral("k"), [&](const QString& key) { heard.append(key); });
    // Both observers write to the same list, so a call for the wrong key would show up as an extra
    // entry.
    defaults->addObserver(QStringLiteral("other"), [&](const QString& key) { heard.append(key); });

    defaults->registerDefaults({{QStringLiteral("k"), false}});   // absent -> NO
    defaults->setBool(true, QStringLiteral("k"));                 // NO -> YES
    defaults->setBool(true, QStringLiteral("k"));                 // unchanged
    defaults->registerDefaults({{QStringLiteral("k"), true}});    // hidden under the set value
    defaults->removeObjectForKey(QStringLiteral("k"));             // falls back to the registered YES: unchanged
    defaults->setInteger(1, QStringLiteral("k"));                  // YES -> 1: another kind, a change
    // Three of the six steps change what a reader gets: registering false, setting true and
    // setting the integer 1. The other three leave it as it was and must stay silent.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("k")}));
}

TEST_F(UserDefaultsTest, ObserversGoWithTheirContextOrToken)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // The first observer is tied to the life of a QObject, the second to the token that
    // addObserver returns.
    defaults->addObserver(QStringLiteral("k"), [&](const QString&) { ++calls; }, context.get());
    const int token = defaults->addObserver(QStringLiteral("k"), [&](const QString&) { ++calls; });
    defaults->setInteger(1, QStringLiteral("k"));
    // Destroying the context is enough to end its observer; no removal call is needed.
    context.reset();
    defaults->setInteger(2, QStringLiteral("k"));
    defaults->removeObserver(token);
    defaults->setInteger(3, QStringLiteral("k"));
    // The first change reaches both observers, the second only the one with the token, and the
    // third neither: 2 + 1 + 0.
    EXPECT_EQ(calls, 3);
}

TEST_F(UserDefaultsTest, AnotherProcessesWritesAreReadAndObserved)
{
    QStringList heard;
    defaults->addObserver(QStringLiteral("recent"), [&](const QString& key) { heard.append(key); });

    writeAsAnotherProcess({{QStringLiteral("recent"), QVariantList{QStringLiteral("cat")}}});
    // qWaitFor runs the event loop, which delivers the news of the file change. It returns as soon
    // as the condition holds and gives up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 1; }, 5000));
    EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("recent")), QStringList{QStringLiteral("cat")});

    // The first write replaced the file by rename; the second must be seen all the same.
    writeAsAnotherProcess({{QStringLiteral("recent"), QVariantList{QStringLiteral("dog")}}});
    // After a rename the path names a different file, so a watch that stayed with the old one
    // would miss this write.
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 5000));
    EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("recent")), QStringList{QStringLiteral("dog")});

    // A program that rewrites the file in place.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The content is binary although the store itself writes XML, so reading must accept either
    // format.
    file.write(PropertyList::encode(QVariantMap{{QStringLiteral("recent"), QVariantList{QStringLiteral("eel")}}},
                                    PropertyList::Format::Binary));
    // The data must be out of QFile's buffer before the wait begins. The count must reach exactly
    // 3, so the moment when the file was empty must not be reported as a change of its own.
    file.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() == 3; }, 5000));
    EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("recent")), QStringList{QStringLiteral("eel")});
}

TEST_F(UserDefaultsTest, OwnWritesKeepWhatAnotherProcessWrote)
{
    // The store now knows one key, ours. Saving from its memory alone would erase the key that the
    // other process adds next.
    defaults->setInteger(1, QStringLiteral("ours"));
    writeAsAnotherProcess({{QStringLiteral("ours"), qint64(1)}, {QStringLiteral("theirs"), qint64(2)}});
    // No event loop has run: the write itself must look at the file first.
    defaults->setInteger(3, QStringLiteral("ours"));
    // The merge works key by key: theirs is kept from the file, and ours takes the new value 3.
    const QVariantMap onDisk = fileContents();
    EXPECT_EQ(onDisk.value(QStringLiteral("theirs")), QVariant(qint64(2)));
    EXPECT_EQ(onDisk.value(QStringLiteral("ours")), QVariant(qint64(3)));
}

TEST_F(UserDefaultsTest, AnUnreadableFileLeavesTheValuesAsTheyWere)
{
    defaults->setInteger(1, QStringLiteral("k"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<plist><dict><key>k</key>");   // a writer caught halfway
    file.close();
    // The file is read again, but it does not parse. That must count as no news, not as an empty
    // set of values, or k would vanish.
    defaults->synchronize();
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("k")), 1);

    // A failed read must not stop later ones: the next complete file is taken up as usual.
    writeAsAnotherProcess({{QStringLiteral("k"), qint64(2)}});
    defaults->synchronize();
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("k")), 2);
}

TEST_F(UserDefaultsTest, ManyThreadsSettingAndReading)
{
    // The observer may be called on the threads that set values, so the counter is atomic.
    std::atomic<int> heard{0};
    defaults->addObserver(QStringLiteral("key 0"), [&](const QString&) { ++heard; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied into the lambda, because the loop variable changes while the
        // thread runs.
        threads.emplace_back([&, t] {
            const QString key = QStringLiteral("key %1").arg(t);
            // Each value differs from the one before, so each of the 25 calls is a real change.
            // Every thread writes its own key and reads its neighbour's, with thread 3 reading key
            // 0, so reads and writes overlap.
            for (int i = 1; i <= 25; ++i) {
                defaults->setInteger(i, key);
                (void)defaults->integerForKey(QStringLiteral("key %1").arg((t + 1) % 4));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // No event loop runs here, so the 25 notifications must have been delivered by the time the
    // threads are joined.
    EXPECT_EQ(heard.load(), 25);
    // The last value of all four keys must be on disk; a save that wrote an outdated copy of the
    // values could lose another thread's key.
    const QVariantMap onDisk = fileContents();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(onDisk.value(QStringLiteral("key %1").arg(t)), QVariant(qint64(25))) << t;
}

TEST(UserDefaultsDomains, FilesLieUnderTheConfigFolder)
{
    const QString config = VoskTest::homeFolder() + QStringLiteral("/.config");
    // The standard domain has a folder of its own, whereas a shared domain's file lies directly in
    // .config.
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath(), config + QStringLiteral("/vosk/vosk.plist"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().domainName(), QStringLiteral("vosk"));
    UserDefaults& shared = UserDefaults::sharedDomain(QStringLiteral("com.xelvar.shared"));
    EXPECT_EQ(shared.filePath(), config + QStringLiteral("/com.xelvar.shared.plist"));
    // Asking twice for a domain gives the same object, so its callers share one set of values and
    // observers.
    EXPECT_EQ(&shared, &UserDefaults::sharedDomain(QStringLiteral("com.xelvar.shared")));
}

} // namespace
