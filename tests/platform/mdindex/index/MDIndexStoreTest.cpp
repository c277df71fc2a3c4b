// The store: restarting from it, reconciling what changed between runs, surviving a kill, and
// rebuilding.

#include "IndexFixture.h"
#include "support/SpawnedChild.h"

#include "platform/mdindex/index/MDTextInterner.h"
#include "platform/mdindex/index/MDValueCodec.h"

#include <QFile>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace MDIndexTest;

namespace {

class MDIndexStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.image(u"a/one.png"_qs, QSize(10, 20));
        tree.image(u"a/two.jpg"_qs, QSize(30, 40), "JPEG");
        tree.keywords(u"a/two.jpg"_qs, {u"kept"_qs}, {});
        tree.storedAttribute(u"a/one.png"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Green"_qs});
        tree.text(u"b/gone.txt"_qs, "to be deleted");
        tree.text(u"b/changed.txt"_qs, "short");
        tree.text(u"c/tagged.txt"_qs, "text");
    }

    // Indexes the tree and stops, leaving the store for the next start.
    void indexOnce()
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
    }

    Tree tree;
};

TEST_F(MDIndexStore, RestartReadsTheStoreAndNoFile)
{
    QMap<QString, QVariantMap> first;
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        EXPECT_EQ(index->extractionCount(), 8u);   // 3 folders and 5 files
        first = contents(*index);
    }
    auto again = tree.index();
    ASSERT_TRUE(again->start());
    // Loaded before the reconcile has even begun.
    EXPECT_EQ(again->count(), 8);
    ASSERT_TRUE(again->waitUntilReady(std::chrono::seconds(60)));
    EXPECT_EQ(again->extractionCount(), 0u);
    EXPECT_EQ(contents(*again), first);
}

// A start ended between the store's load and the crawl (the program closed while it starts): the
// index read the store and wrote nothing, and the next start finds it whole.
TEST_F(MDIndexStore, AnIndexLoadedAndNeverStartedLeavesItsStoreWhole)
{
    QMap<QString, QVariantMap> first;
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        first = contents(*index);
    }
    {
        auto loaded = tree.index();
        ASSERT_TRUE(loaded->load());
        EXPECT_EQ(contents(*loaded), first);
        EXPECT_FALSE(loaded->isReady());
    }
    auto again = tree.index();
    ASSERT_TRUE(startAndWait(*again));
    EXPECT_EQ(again->extractionCount(), 0u);
    EXPECT_EQ(contents(*again), first);
}

// The store keeps the names of attributes and files as they were, a leading U+FEFF included, so a
// restart finds the same attributes on the same items.
TEST_F(MDIndexStore, AU_FEFFInNamesSurvivesARestart)
{
    const QString texts[] = {QString(QChar(0xFEFF)), u"\uFEFFmood"_qs, u"mo\uFEFFod"_qs};
    for (const QString& text : texts) {
        tree.text(u"d/"_qs + text, "named");
        tree.storedAttribute(u"c/tagged.txt"_qs, text, u"value of "_qs + text);
    }
    const auto expectEveryName = [&](const QMap<QString, QVariantMap>& items, const char* run) {
        for (const QString& text : texts) {
            EXPECT_TRUE(items.contains(tree.path(u"d/"_qs + text))) << run << ": file " << qPrintable(text);
            EXPECT_EQ(items.value(tree.path(u"c/tagged.txt"_qs)).value(text).toString(), u"value of "_qs + text)
                << run << ": attribute " << qPrintable(text);
        }
    };
    QMap<QString, QVariantMap> first;
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        first = contents(*index);
    }
    expectEveryName(first, "first run");
    auto again = tree.index();
    ASSERT_TRUE(again->start());
    ASSERT_TRUE(again->waitUntilReady(std::chrono::seconds(60)));
    EXPECT_EQ(again->extractionCount(), 0u);
    const QMap<QString, QVariantMap> restarted = contents(*again);
    expectEveryName(restarted, "after a restart");
    EXPECT_TRUE(restarted == first) << "the restart changed other items";
}

// A folder's stored entries cut short (a disk that lost the end of a page) cost a re-read of the
// entries lost, never a read past the end or an item made of garbage.
TEST_F(MDIndexStore, AFolderCutShortInTheStoreIsReadAgain)
{
    QMap<QString, QVariantMap> first;
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        first = contents(*index);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tree.store() + u"/index.sqlite"_qs).toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray folderA = tree.path(u"a"_qs).toUtf8();
    sqlite3_stmt* cut = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE folders SET entries = substr(entries, 1, length(entries) - 3) WHERE folder = ?",
                                 -1, &cut, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(cut, 1, folderA.constData(), int(folderA.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(cut), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(cut);
    sqlite3_close(db);

    auto again = tree.index();
    ASSERT_TRUE(startAndWait(*again));
    // Folder a's last entry lost its values' end; the one before it is still whole.
    EXPECT_EQ(again->extractionCount(), 1u);
    EXPECT_EQ(contents(*again), first);
}

// Alias records find a moved file by its device and inode: the index answers for every file it
// holds, after a move within it (asked before the move too, so the answers kept since are
// changed with it) and after a restart from the store.
TEST_F(MDIndexStore, FilesAreFoundByTheirIdentityAfterAMoveAndARestart)
{
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(tree.path(u"a/one.png"_qs)).constData(), &before), 0);
    {
        auto index = tree.index();
        ASSERT_TRUE(startAndWait(*index));
        const MDItemRef original = index->indexedItemForFile(quint64(before.st_dev), quint64(before.st_ino));
        ASSERT_TRUE(original);
        EXPECT_EQ(original->path(), tree.path(u"a/one.png"_qs));
        tree.folder(u"d/deeper"_qs);
        ASSERT_TRUE(QFile::rename(tree.path(u"a/one.png"_qs), tree.path(u"d/deeper/renamed.png"_qs)));
        index->pathRemoved(tree.path(u"a/one.png"_qs));
        index->folderChanged(tree.path(u"d"_qs), true);
        index->flush();
        const MDItemRef found = index->indexedItemForFile(quint64(before.st_dev), quint64(before.st_ino));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path(), tree.path(u"d/deeper/renamed.png"_qs));
        EXPECT_FALSE(index->indexedItemForFile(quint64(before.st_dev) + 1, quint64(before.st_ino)));
        index->pathRemoved(tree.path(u"d/deeper/renamed.png"_qs));
        index->flush();
        EXPECT_FALSE(index->indexedItemForFile(quint64(before.st_dev), quint64(before.st_ino)));
        index->folderChanged(tree.path(u"d"_qs), true);
        index->flush();
    }
    auto again = tree.index();
    ASSERT_TRUE(again->start());
    const MDItemRef loaded = again->indexedItemForFile(quint64(before.st_dev), quint64(before.st_ino));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->path(), tree.path(u"d/deeper/renamed.png"_qs));
    EXPECT_TRUE(again->waitUntilReady(std::chrono::seconds(60)));
}

// Enough items that the store is decoded in many batches on several threads, with names whose
// folded forms differ from them and values shared between items.
TEST_F(MDIndexStore, ALargeStoreLoadsWholeAndUnchanged)
{
    for (int i = 0; i < 3000; ++i) {
        const QString name = QStringLiteral("d%1/%2 %3.txt").arg(i / 400).arg(i % 2 ? u"Café"_qs : u"note"_qs).arg(i);
        tree.text(name, QByteArray::number(i));
        if (i % 500 == 0)
            tree.storedAttribute(name, u"kMDItemXVUserTags"_qs, QStringList{u"Red"_qs, QString::number(i % 1000)});
    }
    QMap<QString, QVariantMap> first;
    {
        auto index = tree.index({}, 4);
        ASSERT_TRUE(startAndWait(*index));
        first = contents(*index);
    }
    ASSERT_EQ(first.size(), 3000 + 8 + 8);   // the files, their 8 folders and the fixture's 8 items
    auto again = tree.index({}, 4);
    ASSERT_TRUE(startAndWait(*again));
    EXPECT_EQ(again->extractionCount(), 0u);
    EXPECT_EQ(contents(*again), first);
}

TEST_F(MDIndexStore, ReconcileReadsOnlyWhatChangedBetweenRuns)
{
    indexOnce();
    tree.text(u"b/changed.txt"_qs, "much longer than before");
    ASSERT_TRUE(QFile::remove(tree.path(u"b/gone.txt"_qs)));
    tree.image(u"b/new.png"_qs, QSize(5, 6));
    tree.text(u"b/sub/deep.txt"_qs, "in a folder the store never saw");
    tree.storedAttribute(u"c/tagged.txt"_qs, u"kMDItemStarRating"_qs, qint64(5));

    auto index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    // changed.txt, new.png, sub and deep.txt, tagged.txt, and folder b whose entries changed.
    EXPECT_EQ(index->extractionCount(), 6u);
    EXPECT_TRUE(index->indexedItemForPath(tree.path(u"b/sub/deep.txt"_qs)));
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"b/gone.txt"_qs)));
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"b/changed.txt"_qs))->valueForAttribute(u"kMDItemFSSize"_qs),
              QVariant(qint64(23)));
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"b/new.png"_qs))->valueForAttribute(u"kMDItemPixelHeight"_qs),
              QVariant(qint64(6)));
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"c/tagged.txt"_qs))->valueForAttribute(u"kMDItemStarRating"_qs),
              QVariant(qint64(5)));
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"a/one.png"_qs))->valueForAttribute(u"kMDItemXVUserTags"_qs),
              QVariant(QStringList{u"Green"_qs}));
    EXPECT_EQ(index->count(), 10);
}

TEST_F(MDIndexStore, AFolderExcludedBetweenRunsIsDroppedAndComesBackWhenIncludedAgain)
{
    indexOnce();
    {
        auto index = tree.index({tree.path(u"a"_qs)});
        ASSERT_TRUE(startAndWait(*index));
        EXPECT_FALSE(index->indexedItemForPath(tree.path(u"a/one.png"_qs)));
        EXPECT_TRUE(index->indexedItemForPath(tree.path(u"b/changed.txt"_qs)));
        EXPECT_EQ(index->extractionCount(), 0u);
        EXPECT_EQ(index->count(), 5);
    }
    auto index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"a/one.png"_qs))->valueForAttribute(u"kMDItemXVUserTags"_qs),
              QVariant(QStringList{u"Green"_qs}));
    EXPECT_EQ(index->count(), 8);
}

TEST_F(MDIndexStore, AFolderDeletedBetweenRunsLeavesNoItems)
{
    indexOnce();
    ASSERT_TRUE(QDir(tree.path(u"a"_qs)).removeRecursively());
    auto index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"a"_qs)));
    EXPECT_FALSE(index->indexedItemForPath(tree.path(u"a/one.png"_qs)));
    EXPECT_EQ(index->count(), 5);
    index->stop();
    // And the store forgot them too.
    auto third = tree.index();
    ASSERT_TRUE(third->start());
    EXPECT_EQ(third->count(), 5);
}

TEST_F(MDIndexStore, RebuildDropsEverythingAndReadsEveryFileAgain)
{
    auto index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    std::mutex lock;
    size_t removed = 0, added = 0;
    index->addObserver([&](const MDIndexChanges& changes) {
        std::lock_guard guard(lock);
        removed += changes.removed.size();
        added += changes.added.size();
    });
    const MDItemRef before = index->indexedItemForPath(tree.path(u"a/one.png"_qs));
    index->rebuild();
    index->flush();
    ASSERT_TRUE(index->waitUntilReady(std::chrono::seconds(60)));
    EXPECT_EQ(index->extractionCount(), 16u);
    EXPECT_EQ(index->count(), 8);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(removed, 8u);
        EXPECT_EQ(added, 8u);
    }
    EXPECT_FALSE(before->isIndexed());
    EXPECT_NE(index->indexedItemForPath(tree.path(u"a/one.png"_qs)), before);
    index->stop();
    auto again = tree.index();
    ASSERT_TRUE(startAndWait(*again));
    EXPECT_EQ(again->extractionCount(), 0u);
}

// Run by KilledWhileIndexing in a child process of its own, never on its own.
TEST(MDIndexChild, DISABLED_IndexesUntilKilled)
{
    MDIndex::Options options;
    options.roots = {qEnvironmentVariable("MDINDEX_CHILD_ROOT")};
    options.storeFolder = qEnvironmentVariable("MDINDEX_CHILD_STORE");
    options.crawlThreads = 1;
    MDIndex index(options);
    std::atomic<bool> said{false};
    index.addObserver([&](const MDIndexChanges&) {
        if (!said.exchange(true)) {
            fputs("indexing\n", stdout);
            fflush(stdout);
        }
        // A slow disk, so the kill lands while the crawl is still going.
        QThread::msleep(10);
    });
    index.start();
    index.waitUntilReady(std::chrono::seconds(120));
    fputs("finished\n", stdout);
    fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

TEST(MDIndexKill, AStoreKilledWhileIndexingReconcilesOnRestart)
{
    Tree tree;
    constexpr int kFolders = 40, kFilesPerFolder = 100;
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kFilesPerFolder; ++i)
            tree.text(QStringLiteral("f%1/file%2.txt").arg(f).arg(i), QByteArray::number(i));
    }
    tree.image(u"f0/picture.png"_qs, QSize(7, 9));

    SpawnedChild child({u"--gtest_filter=MDIndexChild.DISABLED_IndexesUntilKilled"_qs, u"--gtest_also_run_disabled_tests"_qs},
                       {u"MDINDEX_CHILD_ROOT="_qs + tree.root(), u"MDINDEX_CHILD_STORE="_qs + tree.store()});
    ASSERT_TRUE(child.started());
    const QByteArray output = child.readUntil("indexing\n", std::chrono::seconds(60));
    ASSERT_TRUE(output.contains("indexing\n")) << output.toStdString();
    child.kill();   // SIGKILL: no destructor, no last write
    // Should the child have finished first, the checks below still hold; they are only weaker.
    EXPECT_FALSE(output.contains("finished"));

    auto index = tree.index();
    ASSERT_TRUE(startAndWait(*index));
    EXPECT_EQ(index->count(), kFolders * (kFilesPerFolder + 1) + 1);
    EXPECT_EQ(index->indexedItemForPath(tree.path(u"f0/picture.png"_qs))->valueForAttribute(u"kMDItemPixelWidth"_qs),
              QVariant(qint64(7)));
    index->stop();

    auto third = tree.index();
    ASSERT_TRUE(startAndWait(*third));
    EXPECT_EQ(third->extractionCount(), 0u);
}

} // namespace

// Texts are written into the stored bytes as UTF-8 without a buffer of their own: each comes out
// as its own UTF-8, whatever its length or where it starts in the bytes already written, and a
// value with them decodes to what was encoded.
TEST(MDValueCodecText, TextsAreWrittenAsTheirUtf8)
{
    const QString texts[] = {u""_qs, u"plain.jpg"_qs, u"Café été"_qs, u"日本語の写真.png"_qs,
                             QString::fromUtf8("\xF0\x9F\x93\xB7 camera"), QString(300, u'é'),
                             u"half a pair "_qs + QChar(0xD83D), u"\uFEFFleading mark"_qs};
    for (const QString& text : texts) {
        QByteArray out("head");
        EXPECT_EQ(MDValueCodec::appendUtf8(out, text), text.toUtf8().size()) << qPrintable(text);
        EXPECT_EQ(out, "head" + text.toUtf8()) << qPrintable(text);
    }

    const MDAttributeId name = MDAttributeRegistry::shared().idFor(u"kMDItemFSName");
    const MDAttributeId tags = MDAttributeRegistry::shared().idFor(u"kMDItemXVUserTags");
    MDItemValues values;
    values.set(name, MDValue::text(texts[3]));
    values.set(tags, MDValue::textList({texts[2], texts[4], texts[5], texts[7]}));
    QByteArray encoded("prefix");
    MDValueCodec::encodeTo(encoded, values, [](MDAttributeId id) { return quint32(id); });
    EXPECT_EQ(encoded.mid(6), MDValueCodec::encode(values, [](MDAttributeId id) { return quint32(id); }));
    const QHash<quint32, MDAttributeId> ids{{quint32(name), name}, {quint32(tags), tags}};
    MDValueCodec::Decoder decoder(ids);
    MDItemValues decoded;
    ASSERT_TRUE(decoder.decode(QByteArrayView(encoded).sliced(6), {}, {}, decoded));
    EXPECT_EQ(decoded.value(name)->toVariant(), values.value(name)->toVariant());
    EXPECT_EQ(decoded.value(tags)->toVariant(), values.value(tags)->toVariant());
}

// The interner keeps its values for good, so it is bounded: texts past its budget, distinct ones
// as a damaged store or years of changing tags bring, are made on their own and not kept, while
// those kept before stay shared. Run alone (below), as it fills the process's interner.
TEST(MDTextInternerChild, DISABLED_StopsKeepingTextsAtItsBudget)
{
    const QString early = u"public.jpeg"_qs;
    const MDValue kept = MDTextInterner::text(early);
    ASSERT_TRUE(kept.isPermanent());
    const struct {
        const char* name;
        std::function<MDValue(int)> intern;
    } streams[] = {
        {"lists", [](int i) { return MDTextInterner::textList({u"Sea"_qs, QString(4096, u'b') + QString::number(i)}); }},
        {"texts", [](int i) { return MDTextInterner::text(QString(4096, u'a') + QString::number(i)); }},
    };
    const MDValue firstList = streams[0].intern(0);
    for (const auto& stream : streams) {
        int last = 0;
        for (int i = 0; i < 2 * MDTextInterner::kBudgetBytes / 4096; ++i) {
            const MDValue value = stream.intern(i);
            ASSERT_EQ(value.texts().back().original().size(), 4096 + QString::number(i).size()) << stream.name;
            last = i;
            if (!value.isPermanent())
                break;
        }
        EXPECT_LT(last, MDTextInterner::kBudgetBytes / 4096) << stream.name << ": more was kept than the budget holds";
        EXPECT_LE(MDTextInterner::heldBytes(), MDTextInterner::kBudgetBytes) << stream.name;
        EXPECT_FALSE(stream.intern(last + 1).isPermanent()) << stream.name;
    }
    EXPECT_EQ(MDTextInterner::text(early).sharedBlock(), kept.sharedBlock()) << "a kept text is still shared";
    EXPECT_EQ(streams[0].intern(0).sharedBlock(), firstList.sharedBlock()) << "a kept list is still shared";
}

TEST(MDTextInterner, StopsKeepingTextsAtItsBudget)
{
    expectChildTestPasses(u"MDTextInternerChild.DISABLED_StopsKeepingTextsAtItsBudget"_qs);
}

// A writer encodes many items with one encoder, which keeps the bytes of the permanent (interned)
// values it met: every item, whichever values it shares with those before it and under whichever
// attribute, comes out as it does encoded alone, and each attribute's store number is asked once.
TEST(MDValueCodecText, AnEncoderKeepsSharedValuesAndWritesEachItemAsAlone)
{
    MDAttributeRegistry& registry = MDAttributeRegistry::shared();
    const MDAttributeId name = registry.idFor(u"kMDItemFSName");
    const MDAttributeId type = registry.idFor(u"kMDItemContentType");
    const MDAttributeId tree = registry.idFor(u"kMDItemContentTypeTree");
    const MDAttributeId kind = registry.idFor(u"kMDItemKind");
    const MDValue jpeg = MDTextInterner::text(u"public.jpeg"_qs);
    const MDValue png = MDTextInterner::text(u"public.png"_qs);
    const MDValue jpegTree = MDTextInterner::textList({u"public.jpeg"_qs, u"public.image"_qs, u"public.data"_qs});
    ASSERT_TRUE(jpeg.isPermanent() && jpegTree.isPermanent());
    ASSERT_FALSE(MDValue::text(u"public.jpeg"_qs).isPermanent());

    const auto item = [&](const QString& fileName, const MDValue& itemType, const MDValue& itemKind) {
        MDItemValues values;
        values.set(name, MDValue::text(fileName));
        values.set(type, itemType);
        values.set(tree, jpegTree);
        values.set(kind, itemKind);
        return values;
    };
    const MDItemValues items[] = {item(u"a.jpg"_qs, jpeg, jpeg), item(u"b.png"_qs, png, MDValue::text(u"Bild"_qs)),
                                  item(u"c.jpg"_qs, jpeg, png), item(u"d.jpg"_qs, jpeg, jpeg)};
    QHash<MDAttributeId, int> asked;
    MDValueCodec::Encoder encoder([&](MDAttributeId id) {
        ++asked[id];
        return quint32(id) + 7;
    });
    for (const MDItemValues& values : items) {
        QByteArray out("x");
        encoder.encodeTo(out, values);
        EXPECT_EQ(out.mid(1), MDValueCodec::encode(values, [](MDAttributeId id) { return quint32(id) + 7; }));
    }
    for (const MDAttributeId id : {name, type, tree, kind})
        EXPECT_EQ(asked.value(id), 1) << qPrintable(registry.name(id));
}
