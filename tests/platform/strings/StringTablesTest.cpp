/*
 * Looks up texts by key in named tables that come from Qt resources, and checks the answers for
 * texts that are found, missing or empty. localizedString falls back to the key itself, while
 * stringIfPresent gives a null string, so a caller can tell a missing text from an empty one. The
 * last two tests ask while a resource is unregistered and from eight threads at once.
 */
#include "platform/strings/StringTables.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <thread>
#include <vector>

using StringTables::localizedString;
using StringTables::stringIfPresent;

namespace {

const QString kTestTable = QStringLiteral("VoskTestTable");

} // namespace

TEST(StringTables, LooksUpKeysOfAResourceTable)
{
    EXPECT_EQ(localizedString(QStringLiteral("ZBSearchHome"), kTestTable), QStringLiteral("Home"));
    // The look-up hands back the placeholder %1 as it stands; filling it in is left to the caller.
    EXPECT_EQ(localizedString(QStringLiteral("ZBExtensionTypeTemplate"), kTestTable), QStringLiteral("%1 file"));
    EXPECT_EQ(localizedString(QStringLiteral("Quoted"), kTestTable), QStringLiteral("say \"cheese\"\n"));
    EXPECT_EQ(localizedString(QStringLiteral("Umlaut"), kTestTable), QStringLiteral("Grüße"));
    EXPECT_EQ(localizedString(QStringLiteral("AfterBroken"), kTestTable), QStringLiteral("still read"));
}

TEST(StringTables, MissingKeyOrTableYieldsTheKey)
{
    EXPECT_EQ(localizedString(QStringLiteral("Broken"), kTestTable), QStringLiteral("Broken")) << "a malformed entry is not a text";
    EXPECT_EQ(localizedString(QStringLiteral("ZBNoSuchKey"), kTestTable), QStringLiteral("ZBNoSuchKey"));
    EXPECT_EQ(localizedString(QStringLiteral("ZBSearchHome"), QStringLiteral("NoSuchTable")), QStringLiteral("ZBSearchHome"));
    EXPECT_EQ(localizedString(QStringLiteral("ZBSearchHome")), QStringLiteral("ZBSearchHome")) << "the default table lacks it";
    EXPECT_EQ(localizedString(QStringLiteral("ZBNoSuchKey"), QStringLiteral("ServerStrings")), QStringLiteral("ZBNoSuchKey"));

    EXPECT_TRUE(stringIfPresent(QStringLiteral("ZBNoSuchKey"), kTestTable).isNull());
    EXPECT_TRUE(stringIfPresent(QStringLiteral("ZBSearchHome"), QStringLiteral("NoSuchTable")).isNull());
    const QString empty = stringIfPresent(QStringLiteral("Empty"), kTestTable);
    EXPECT_FALSE(empty.isNull()) << "an empty text is present";
    EXPECT_TRUE(empty.isEmpty());
    // QString() equals any empty string, null or not, so this shows only that the key "Empty" is
    // not returned in place of its empty text.
    EXPECT_EQ(localizedString(QStringLiteral("Empty"), kTestTable), QString());
}

TEST(StringTables, ProgramTablesShipInTheResources)
{
    localizedString(QStringLiteral("any"));   // the first look-up makes the resources ready
    for (const char* name : {"Localizable", "ServerStrings", "QWTagEditorLocalizable", "NonLocalized"}) {
        QFile file(QStringLiteral(":/strings/%1.strings").arg(QLatin1String(name)));
        EXPECT_TRUE(file.exists()) << name;
    }
}

// A worker may ask for a table for the first time while the process exits, when Qt has already
// unregistered the resources the tables come from.
TEST(StringTables, ATableFirstAskedForAfterItsResourceIsGoneStillAnswers)
{
    // Asks for another table while the resources are still registered, so that the test table is
    // not what this test asks for first.
    localizedString(QStringLiteral("any"), QStringLiteral("NonLocalized"));
    Q_CLEANUP_RESOURCE(test_strings);
    const QString text = localizedString(QStringLiteral("ZBSearchHome"), kTestTable);
    // Registers the resource again before the result is compared, so later tests in this process
    // find it.
    Q_INIT_RESOURCE(test_strings);
    EXPECT_EQ(text, QStringLiteral("Home"));
}

TEST(StringTables, FirstLookUpsFromManyThreadsAgree)
{
    std::vector<std::thread> threads;
    // Sized before the threads start and never grown, so each thread writes its own element
    // without a lock.
    std::vector<QString> seen(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&seen, i] {
            const QString table = i % 2 ? QStringLiteral("NonLocalized") : kTestTable;
            // Each round overwrites the last, so only the final answer is compared: thread 3 must
            // end with the key, thread 4 with "Home".
            for (int k = 0; k < 200; ++k)
                seen[i] = localizedString(QStringLiteral("ZBSearchHome"), table);
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(seen[i], i % 2 ? QStringLiteral("ZBSearchHome") : QStringLiteral("Home"));
}
