#include "EngineTestSupport.h"
#include "documents/DocumentsFixture.h"
#include "search/SearchStateFixture.h"
#include "support/HelperLimit.h"
#include "engines/ZBDirectoryListing.h"
#include "engines/ZBFileSearchEngine.h"
#include "engines/ZBSearchEngineCache.h"
#include "documents/ZBDocCache.h"
#include "platform/files/FileStatus.h"
#include "platform/mdindex/index/MDIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The folder half over a real tree in the test home: listings shallow and deep, packages, links,
// hidden names, file lists, the document cap.

namespace {

using namespace DocumentsTest;

using EngineTest::Nobody;

class FileSearchEngineTest : public SearchStateTest {
protected:
    static void SetUpTestSuite()
    {
        makeImage(homePath("Walk/a.jpg"));
        makeFile(homePath("Walk/b.txt"), "b");
        makeFile(homePath("Walk/._a.jpg"), "resource fork");
        makeFile(homePath("Walk/.hidden.jpg"), "h");
        makeImage(homePath("Walk/Sub/c.jpg"));
        makeImage(homePath("Walk/Sub/Deeper/d.jpg"));
        makeFile(homePath("Walk/Pack.app/inner.txt"), "i");
        QFile::link(homePath("Walk/Sub"), homePath("Walk/link"));
        // The desktop's list of hidden names hides a file and a folder with all it holds.
        makeFile(homePath("Walk/.hidden"), "Secret.jpg\n Hid \n");
        makeImage(homePath("Walk/Secret.jpg"));
        makeImage(homePath("Walk/Hid/x.jpg"));
    }

    static QString url(const QString& key, const QStringList& relatives, const QString& more = {})
    {
        QStringList paths;
        for (const QString& relative : relatives)
            paths.append(QString::fromUtf8(QUrl::toPercentEncoding(homePath(relative), "/")));
        return key + "=" + paths.join(u',') + "&" + more;
    }

    // The results of a finished walk, as paths relative to "Walk/", sorted.
    static QStringList walk(const QString& query)
    {
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(query);
        const ZBSearchEngineRef engine = ZBFileSearchEngine::doSearch(state, std::make_shared<Nobody>());
        if (!engine)
            return {"no engine"};
        if (!waitFor([&] { return engine->searchFinished(); }))
            return {"not finished"};
        QStringList names;
        for (const ZBDocRef& doc : engine->currentResults())
            names.append(doc->filePath().mid(homePath("Walk/").size()));
        names.sort();
        return names;
    }
};

TEST_F(FileSearchEngineTest, ListingsShallowAndDeep)
{
    const struct {
        QString query;
        QStringList results;
    } cases[] = {
        // A folder's entries, hidden and "._" names left out; sub-folders, packages and links are
        // results themselves.
        {url("con", {"Walk"}, "fi=1&"), {"Pack.app", "Sub", "a.jpg", "b.txt", "link"}},
        // Deep: into folders, never into packages or links to folders.
        {url("con", {"Walk"}, "deep=1&fi=1&"), {"Pack.app", "Sub/Deeper/d.jpg", "Sub/c.jpg", "a.jpg", "b.txt", "link"}},
        {url("con", {"Walk/Pack.app"}, "fi=1&"), {"Pack.app"}},
        {url("con", {"Walk/Hid"}, "fi=1&"), {}},
        {url("con", {"Walk/Pack.app"}, "bun=1&fi=1&"), {"Pack.app/inner.txt"}},
        // Several folders without descent are the results themselves.
        {url("con", {"Walk/Sub", "Walk/Pack.app"}, "fi=1&"), {"Pack.app", "Sub"}},
        {url("fl", {"Walk/a.jpg", "Walk/b.txt", "Walk/missing.jpg"}), {"a.jpg", "b.txt"}},
        // A document met twice is a result once.
        {url("fl", {"Walk/a.jpg", "Walk/a.jpg"}), {"a.jpg"}},
        {url("con", {"Walk", "Walk/Sub"}, "deep=1&fi=1&"), {"Pack.app", "Sub/Deeper/d.jpg", "Sub/c.jpg", "a.jpg", "b.txt", "link"}},
        // The state's own tests apply.
        {url("con", {"Walk"}, "deep=1&fi=1&uti=public.jpeg&"), {"Sub/Deeper/d.jpg", "Sub/c.jpg", "a.jpg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(walk(c.query), c.results) << c.query.toStdString();
}

TEST_F(FileSearchEngineTest, AListedDocumentCarriesItsEntrysStatus)
{
    makeFile(homePath("Walk/Sub/sized.txt"), QByteArray(1234, 'x'));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile file(homePath("Walk/Sub/sized.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(url("con", {"Walk/Sub"}, "fi=1&"));
    const ZBSearchEngineRef engine = ZBFileSearchEngine::doSearch(state, std::make_shared<Nobody>());
    ASSERT_TRUE(engine);
    ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }));
    QMap<QString, ZBDocRef> byName;
    for (const ZBDocRef& doc : engine->currentResults())
        byName.insert(doc->filePath().section(u'/', -1), doc);
    ASSERT_TRUE(byName.contains("sized.txt") && byName.contains("Deeper"));
    const ZBDocRef sized = byName.value("sized.txt");
    EXPECT_EQ(sized->fileSize(), 1234.0);
    EXPECT_EQ(sized->modificationDateOfFile(), when);
    EXPECT_TRUE(sized->isRegularFile());
    EXPECT_TRUE(byName.value("Deeper")->isDirectory());
    engine->killQueryWait();
    QFile::remove(homePath("Walk/Sub/sized.txt"));
}

TEST_F(FileSearchEngineTest, AFirstListingOutsideTheIndexCarriesEachEntrysStatus)
{
    // Outside the index the documents are made with the status the listing reads: what each one
    // says of size, time and kind must be the file's own, listed first and listed again.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const struct {
        const char* name;
        timespec modified;   // since 1970; before it, nanoseconds still count forward
    } files[] = {{"sized.txt", {1500000000, 250000000}}, {"old.txt", {-1001, 750000000}}, {"whole.txt", {1600000000, 0}}};
    for (const auto& file : files) {
        const QString path = tree.path() + "/" + file.name;
        makeFile(path, QByteArray(1234, 'x'));
        const timespec times[2] = {file.modified, file.modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << file.name;
    }
    ASSERT_TRUE(QDir(tree.path()).mkdir("Sub"));
    ASSERT_TRUE(QFile::link(tree.path() + "/Sub", tree.path() + "/link"));
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
        "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
    for (int walk = 0; walk < 2; ++walk) {
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }));
        QMap<QString, ZBDocRef> byName;
        for (const ZBDocRef& doc : engine->currentResults())
            byName.insert(doc->fsName(), doc);
        ASSERT_EQ(byName.keys(), (QStringList{"Sub", "link", "old.txt", "sized.txt", "whole.txt"})) << walk;
        for (const auto& file : files) {
            const ZBDocRef doc = byName.value(file.name);
            EXPECT_EQ(doc->fileSize(), 1234.0) << file.name;
            EXPECT_NEAR(doc->unixFileModificationDate(), double(file.modified.tv_sec) + double(file.modified.tv_nsec) * 1e-9,
                        1e-4)
                << file.name << " " << walk;
            EXPECT_TRUE(doc->isRegularFile()) << file.name;
        }
        EXPECT_TRUE(byName.value("Sub")->isDirectory());
        EXPECT_TRUE(byName.value("link")->is(kIsSymLink));
        EXPECT_FALSE(byName.value("link")->isDirectory());
        engine->killQueryWait();
    }
}

TEST_F(FileSearchEngineTest, AFirstListingsDocumentsHoldTheItemsOfTheirPaths)
{
    // Each entry's item is made from the listing's open folder: it must be the one the index gives
    // for the entry's path.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    makeImage(tree.path() + "/photo.jpg");
    makeFile(tree.path() + "/Ünïcödé 写真.txt", "words");
    ASSERT_TRUE(QDir(tree.path()).mkdir("Sub"));
    ASSERT_TRUE(QFile::link(tree.path() + "/photo.jpg", tree.path() + "/link.jpg"));
    const QStringList names{"Sub", "link.jpg", "photo.jpg", "Ünïcödé 写真.txt"};
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
        "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
    const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
    ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }));
    QStringList listed;
    for (const ZBDocRef& doc : engine->currentResults()) {
        listed.append(doc->fsName());
        const QString path = tree.path() + "/" + doc->fsName();
        const MDItemRef item = doc->mdItem();
        const MDItemRef expected = MDIndex::shared().itemForPath(path, MDExtractor::Contents::Skipped);
        ASSERT_TRUE(item && expected) << qPrintable(path);
        EXPECT_EQ(item->path(), path);
        EXPECT_EQ(item->stamp(), expected->stamp()) << qPrintable(path);
        EXPECT_EQ(item->attributeNames(), expected->attributeNames()) << qPrintable(path);
        for (const QString& attribute : expected->attributeNames())
            EXPECT_EQ(item->valueForAttribute(attribute), expected->valueForAttribute(attribute))
                << qPrintable(path) << " " << qPrintable(attribute);
    }
    listed.sort();
    EXPECT_EQ(listed, names);
    engine->killQueryWait();
}

TEST_F(FileSearchEngineTest, OnlyListingsAndFileListsGetAnEngine)
{
    const auto client = std::make_shared<Nobody>();
    EXPECT_FALSE(ZBFileSearchEngine::doSearch(ZBSearchState::searchStateWithURLQuery(url("con", {"Walk"}, "wt=a&")), client));
    const ZBSearchStateRef listing = ZBSearchState::searchStateWithURLQuery(url("con", {"Walk/Sub"}, "fi=1&"));
    const ZBSearchEngineRef first = ZBFileSearchEngine::doSearch(listing, client);
    ASSERT_TRUE(first);
    EXPECT_EQ(ZBFileSearchEngine::doSearch(ZBSearchState::searchStateWithURLQuery(listing->urlFormattedQuery()), client), first);
    ASSERT_TRUE(waitFor([&] { return first->searchFinished(); }));
    // A refreshed engine is replaced, and the replaced one stops instead of idling until shut-down.
    first->refreshSearch();
    const ZBSearchEngineRef second = ZBFileSearchEngine::doSearch(listing, client);
    EXPECT_NE(second, first);
    EXPECT_TRUE(waitFor([&] { return !first->queryRunning(); }));
    EXPECT_EQ(ZBFileSearchEngine::searchEngineForSearchState(*listing), second);
    second->killQueryWait();
}

TEST_F(FileSearchEngineTest, EntriesKeepTheirNamesWhateverTheirLengthAndScript)
{
    // Names are read into one text reused from entry to entry: a long name before a short one,
    // or a non-ASCII one beside ASCII ones, must not leave anything of another behind.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QStringList made{"a.jpg", "a-much-longer-name-than-the-others.jpg", "café.jpg", "日本の写真.png", "Ü", "bare",
                           "x"};
    for (const QString& name : made)
        makeFile(tree.path() + "/" + name, "x");
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
        "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
    // The first walk makes the documents, the second finds them made.
    for (int walk = 0; walk < 2; ++walk) {
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }));
        QStringList listed;
        for (const ZBDocRef& doc : engine->currentResults()) {
            EXPECT_EQ(doc->folderPath(), tree.path()) << walk;
            listed.append(doc->fsName());
        }
        listed.sort();
        QStringList expected = made;
        expected.sort();
        EXPECT_EQ(listed, expected) << walk;
        engine->killQueryWait();
    }
}

// A reader that sees the walk done reads its results at once (a server reply, a test): they must
// be the whole list then, not the last partial one. The test spins while the walk runs on its
// worker, so a moment between the two is caught in some of the runs if there is one.
TEST_F(FileSearchEngineTest, AWalkSeenDoneHasPublishedAllItsResults)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        makeFile(tree.path() + "/" + name, "x");
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
        "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
    for (int run = 0; run < 300; ++run) {
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!engine->searchFinished() && std::chrono::steady_clock::now() < giveUp) {
        }
        ASSERT_EQ(engine->currentResults().size(), 3) << "run " << run;
        engine->killQueryWait();
    }
}

TEST_F(FileSearchEngineTest, EachEntryCarriesItsOwnStatusHoweverTheReadsAreSpread)
{
    // A large folder's statuses are read in blocks, spread over helper threads, and a first
    // listing's items made from them there: every document must still carry its own entry's status
    // and item, in a first listing and in one of known documents,
    // shallow and deep, whether the reads are spread or made one by one (helpers 0).
    const struct {
        int entries;
        int helpers;
        bool deep;
    } cases[] = {
        {30, 0, false}, {30, 3, false}, {2600, 0, false}, {2600, 1, false}, {2600, 3, false}, {2600, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.helpers << " helpers" << (c.deep ? ", deep" : ""));
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QByteArray folder = QFile::encodeName(tree.path());
        // Files of their own sizes and times, folders holding one file, links to either; names
        // beginning "." among them.
        QStringList expected;
        for (int i = 0; i < c.entries; ++i) {
            const QByteArray name = "e" + QByteArray::number(i) + (i % 4 == 0 ? ".txt" : "");
            const QByteArray path = folder + "/" + name;
            switch (i % 4) {
            case 0: {
                makeFile(QFile::decodeName(path), QByteArray(i % 300, 'x'));
                const timespec times[2] = {{1400000000 + i, 0}, {1400000000 + i, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
                break;
            }
            case 1:
                makeFile(QFile::decodeName(path + "/inside.txt"), "in");
                break;
            case 2:
            case 3:
                ASSERT_EQ(::symlink(i % 4 == 2 ? "e0.txt" : "e1", path.constData()), 0);
                break;
            }
            expected.append(QFile::decodeName(i % 4 == 1 && c.deep ? name + "/inside.txt" : name));
            // Now and then an invisible entry, which is not examined: the statuses read must stay
            // with their own entries past it.
            if (i % 7 == 3)
                makeFile(QFile::decodeName(folder + "/.hidden-" + QByteArray::number(i)), QByteArray(i % 50, 'h'));
        }
        expected.sort();
        const HelperLimit limit(c.helpers);
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
            "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + (c.deep ? "&deep=1" : "") + "&fi=1&");
        for (int walk = 0; walk < 2; ++walk) {
            const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
            ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(120)));
            QStringList listed;
            for (const ZBDocRef& doc : engine->currentResults()) {
                const QString relative = doc->filePath().mid(tree.path().size() + 1);
                listed.append(relative);
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(doc->filePath()).constData(), &st), 0) << qPrintable(relative);
                EXPECT_EQ(doc->is(kIsSymLink), S_ISLNK(st.st_mode)) << qPrintable(relative);
                EXPECT_EQ(doc->isDirectory(), S_ISDIR(st.st_mode)) << qPrintable(relative);
                // The item, made ahead of the walk in a first listing, is the entry's own.
                const MDItemRef item = doc->mdItem();
                ASSERT_TRUE(item) << qPrintable(relative);
                EXPECT_EQ(item->path(), doc->filePath());
                if (S_ISREG(st.st_mode)) {
                    EXPECT_EQ(doc->fileSize(), double(st.st_size)) << qPrintable(relative);
                    EXPECT_NEAR(doc->unixFileModificationDate(),
                                double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9, 1e-4)
                        << qPrintable(relative);
                }
            }
            listed.sort();
            EXPECT_EQ(listed, expected) << "walk " << walk;
            engine->killQueryWait();
        }
    }
}

TEST_F(FileSearchEngineTest, ListingsOfOneFolderAtOnceShareOneDocumentPerEntry)
{
    // A first listing makes its entries' nodes and documents on helper threads and files them a
    // block at a time: listings of the same folder at the same moment, and documents asked for by
    // path meanwhile, must still end with one node and one document per entry, each document the
    // one its path gives, holding that entry's item and status.
    const struct {
        int listings;
        bool byPathToo;   // another thread asks for each entry's document by its path meanwhile
    } cases[] = {{2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listings << " listings" << (c.byPathToo ? " and documents by path" : ""));
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QByteArray folder = QFile::encodeName(tree.path());
        constexpr int kEntries = 3000;
        for (int i = 0; i < kEntries; ++i)
            makeFile(tree.path() + "/f" + QString::number(i) + ".txt", QByteArray(i % 97, 'x'));
        const HelperLimit limit(3);
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
            "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
        std::vector<ZBSearchEngineRef> engines;
        for (int i = 0; i < c.listings; ++i)
            engines.push_back(ZBFileSearchEngine::make(state));
        QHash<QString, ZBDocRef> byPath;
        if (c.byPathToo) {
            for (int i = kEntries - 1; i >= 0; --i) {
                const QString path = tree.path() + "/f" + QString::number(i) + ".txt";
                byPath.insert(path, ZBDocCache::docAtPath(path));
            }
        }
        for (const ZBSearchEngineRef& engine : engines)
            ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(120)));
        QHash<QString, ZBDoc*> first;
        for (const ZBSearchEngineRef& engine : engines) {
            const ZBDocList results = engine->currentResults();
            ASSERT_EQ(results.size(), kEntries);
            for (const ZBDocRef& doc : results) {
                const QString path = doc->filePath();
                ZBDoc*& seen = first[path];
                if (!seen)
                    seen = doc.get();
                EXPECT_EQ(doc.get(), seen) << "two documents for " << qPrintable(path);
            }
        }
        ASSERT_EQ(first.size(), kEntries);
        const ZBPathCacheRef folderNode = ZBPathCache::addPath(tree.path());
        EXPECT_EQ(folderNode->children().size(), kEntries);
        for (auto it = first.cbegin(); it != first.cend(); ++it) {
            const QString& path = it.key();
            const ZBPathCacheRef node = ZBPathCache::addPath(path);
            EXPECT_EQ(node->delegate(), it.value()) << qPrintable(path);
            EXPECT_EQ(ZBDocCache::docAtPath(path).get(), it.value()) << qPrintable(path);
            EXPECT_EQ(ZBDocCache::docFromMDItemIfExistsRetained(it.value()->mdItem()).get(), it.value())
                << qPrintable(path);
            if (c.byPathToo) {
                EXPECT_EQ(byPath.value(path).get(), it.value()) << qPrintable(path);
            }
            const int i = path.section(u'/', -1).mid(1).chopped(4).toInt();
            EXPECT_EQ(it.value()->fileSize(), double(i % 97)) << qPrintable(path);
            EXPECT_EQ(it.value()->mdItem()->path(), path);
        }
        for (const ZBSearchEngineRef& engine : engines)
            engine->killQueryWait();
    }
}

TEST_F(FileSearchEngineTest, AListingOfAPartlyKnownFolderKeepsTheDocumentsKnown)
{
    // Entries whose documents exist already are handed over as they are, whether the tree knows
    // most of the folder (its names and nodes then looked up by the walk) or little of it (looked
    // up beside the status calls); the others are made. Each result is the one document of its
    // path, holding its own item and size.
    const struct {
        int knownEvery;   // one entry in knownEvery has a document before the listing
    } cases[] = {{4}, {1}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "one entry in " << c.knownEvery << " known");
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        constexpr int kEntries = 2000;
        for (int i = 0; i < kEntries; ++i)
            makeFile(tree.path() + "/k" + QString::number(i) + ".txt", QByteArray(i % 89, 'x'));
        QHash<QString, ZBDoc*> known;
        for (int i = 0; i < kEntries; i += c.knownEvery) {
            const QString path = tree.path() + "/k" + QString::number(i) + ".txt";
            const ZBDocRef doc = ZBDocCache::docAtPath(path);
            ASSERT_TRUE(doc) << qPrintable(path);
            known.insert(path, doc.get());
        }
        const HelperLimit limit(3);
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
            "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(120)));
        const ZBDocList results = engine->currentResults();
        ASSERT_EQ(results.size(), kEntries);
        QSet<QString> seen;
        for (const ZBDocRef& doc : results) {
            const QString path = doc->filePath();
            EXPECT_FALSE(seen.contains(path)) << "listed twice: " << qPrintable(path);
            seen.insert(path);
            if (known.contains(path)) {
                EXPECT_EQ(doc.get(), known.value(path)) << "another document for " << qPrintable(path);
            }
            EXPECT_EQ(ZBDocCache::docAtPath(path).get(), doc.get()) << qPrintable(path);
            EXPECT_EQ(doc->mdItem()->path(), path);
            const int i = path.section(u'/', -1).mid(1).chopped(4).toInt();
            EXPECT_EQ(doc->fileSize(), double(i % 89)) << qPrintable(path);
        }
        EXPECT_EQ(ZBPathCache::addPath(tree.path())->childCount(), kEntries);
        engine->killQueryWait();
    }
}

TEST_F(FileSearchEngineTest, AWalkStopsAtTheDocumentCap)
{
    // The cap met in a folder's last block, and in the first block of a second folder, prepared
    // while the rest of that folder is still read: the walk keeps exactly the cap's documents,
    // every one of the first folder's and the rest from the second, each once.
    const struct {
        int first;    // files in the first folder
        int second;   // files in a second one listed after it (none: one folder)
    } cases[] = {{kMaxDocsInFileListSearch + 20, 0}, {kMaxDocsInFileListSearch - 500, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second << " files");
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QByteArray root = QFile::encodeName(tree.path());
        QStringList folders;
        for (const auto& [name, files] : {std::pair{"A", c.first}, std::pair{"B", c.second}}) {
            if (files == 0)
                continue;
            const QByteArray folder = root + "/" + name;
            ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
            for (int i = 0; i < files; ++i) {
                const int fd = ::open((folder + "/f" + QByteArray::number(i)).constData(),
                                      O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0);
                ::close(fd);
            }
            folders.append(QString::fromUtf8(QUrl::toPercentEncoding(QFile::decodeName(folder), "/")));
        }
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
            "con=" + folders.join(u',') + (folders.size() > 1 ? "&deep=1" : "") + "&fi=1&");
        const ZBSearchEngineRef engine = ZBFileSearchEngine::doSearch(state, std::make_shared<Nobody>());
        ASSERT_TRUE(engine);
        ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(240)));
        EXPECT_EQ(engine->resultCount(), kMaxDocsInFileListSearch);
        EXPECT_TRUE(engine->maxxedOut());
        QSet<QString> paths;
        qsizetype inFirst = 0;
        for (const ZBDocRef& doc : engine->currentResults()) {
            const QString path = doc->filePath();
            EXPECT_FALSE(paths.contains(path)) << "kept twice: " << qPrintable(path);
            paths.insert(path);
            inFirst += path.startsWith(tree.path() + "/A/") ? 1 : 0;
        }
        EXPECT_EQ(inFirst, std::min(c.first, kMaxDocsInFileListSearch));
        engine->killQueryWait();
    }
}

TEST_F(FileSearchEngineTest, AFirstListingReadInPiecesHasEachEntryAndItsOwnDocument)
{
    // A first listing prepares its first block while the rest of the folder is still read. Over
    // many blocks and many of the kernel's reads, names short and long (all long: more names than
    // the room a listing starts with), invisible ones among them, and helpers or none, it lists
    // each visible entry once, with the one document its path has, holding its own item and size;
    // listed again (its documents known, the folder read whole first), it hands out those same
    // documents.
    const struct {
        int helpers;
        bool allLong;
    } cases[] = {{0, false}, {3, false}, {5, false}, {5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers" << (c.allLong ? ", long names" : ""));
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        constexpr int kEntries = 6000;
        QStringList expected;
        for (int i = 0; i < kEntries; ++i) {
            const QString name =
                "p" + QString::number(i) + "-" + QString(c.allLong || i % 9 == 0 ? 200 : i % 5, u'n') + ".txt";
            makeFile(tree.path() + "/" + name, QByteArray(i % 83, 'x'));
            expected.append(name);
            if (i % 17 == 0)
                makeFile(tree.path() + "/.p" + QString::number(i), "h");
        }
        expected.sort();
        const HelperLimit limit(c.helpers);
        const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
            "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
        QHash<QString, ZBDoc*> first;
        for (int walk = 0; walk < 2; ++walk) {
            const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
            ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(120)));
            QStringList listed;
            for (const ZBDocRef& doc : engine->currentResults()) {
                const QString path = doc->filePath();
                const QString name = doc->fsName();
                listed.append(name);
                EXPECT_EQ(ZBDocCache::docAtPath(path).get(), doc.get()) << qPrintable(name);
                EXPECT_EQ(doc->mdItem()->path(), path);
                EXPECT_EQ(doc->fileSize(), double(name.section(u'-', 0, 0).mid(1).toInt() % 83)) << qPrintable(name);
                if (walk == 0)
                    first.insert(path, doc.get());
                else
                    EXPECT_EQ(doc.get(), first.value(path)) << "another document for " << qPrintable(name);
            }
            listed.sort();
            EXPECT_EQ(listed, expected) << "walk " << walk;
            engine->killQueryWait();
        }
        EXPECT_EQ(ZBPathCache::addPath(tree.path())->childCount(), kEntries);
    }
}

TEST_F(FileSearchEngineTest, AListingStoppedAsItBeginsLeavesTheFolderWhole)
{
    // Stopped at once, while its folder is read and its first block prepared, or a little later,
    // amid the blocks: what the stopped listings made is filed whole, so the next listing lists
    // every entry once, each path with one node and one document holding its own item and size.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    constexpr int kEntries = 20000;
    const QByteArray folder = QFile::encodeName(tree.path());
    for (int i = 0; i < kEntries; ++i) {
        const int fd =
            ::open((folder + "/s" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "0123456789", size_t(i % 11)), i % 11);
        ::close(fd);
    }
    const HelperLimit limit(5);
    const ZBSearchStateRef state = ZBSearchState::searchStateWithURLQuery(
        "con=" + QString::fromUtf8(QUrl::toPercentEncoding(tree.path(), "/")) + "&fi=1&");
    for (const int afterUs : {0, 300, 1000, 3000, 10000}) {
        const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
        if (afterUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(afterUs));
        engine->killQueryWait();
        EXPECT_FALSE(engine->searchFinished()) << afterUs;
    }
    const ZBSearchEngineRef engine = ZBFileSearchEngine::make(state);
    ASSERT_TRUE(waitFor([&] { return engine->searchFinished(); }, std::chrono::seconds(120)));
    const ZBDocList results = engine->currentResults();
    EXPECT_EQ(results.size(), kEntries);
    QSet<QString> paths;
    for (const ZBDocRef& doc : results) {
        const QString path = doc->filePath();
        EXPECT_FALSE(paths.contains(path)) << "listed twice: " << qPrintable(path);
        paths.insert(path);
        EXPECT_EQ(ZBPathCache::addPath(path)->delegate(), doc.get()) << qPrintable(path);
        EXPECT_EQ(ZBDocCache::docAtPath(path).get(), doc.get()) << qPrintable(path);
        EXPECT_EQ(doc->mdItem()->path(), path);
        EXPECT_EQ(doc->fileSize(), double(doc->fsName().mid(1).toInt() % 11)) << qPrintable(path);
    }
    EXPECT_EQ(ZBPathCache::addPath(tree.path())->childCount(), kEntries);
    engine->killQueryWait();
}

TEST(ZBDirectoryListingTest, NamesAndTypesOfAFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkdir("folder"));
    QFile(root + "/file").open(QIODevice::WriteOnly);
    QFile(root + "/._file").open(QIODevice::WriteOnly);
    QFile(root + "/.dot").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(root + "/folder", root + "/link"));
    // A name that is not valid text is left out.
    const int fd = ::open((QFile::encodeName(root) + "/bad\xff").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    QList<uint8_t> types;
    const QStringList names = ZBDirectoryListing::directoryContentsAtPath(root, &types);
    ASSERT_EQ(names.size(), types.size());
    QMap<QString, uint8_t> byName;
    for (qsizetype i = 0; i < names.size(); ++i)
        byName.insert(names[i], types[i]);
    EXPECT_EQ(byName.keys(), (QStringList{".dot", "file", "folder", "link"}));
    if (byName.value("file") != 0) {   // file systems that report types
        EXPECT_EQ(byName.value("file"), 8);
        EXPECT_EQ(byName.value("folder"), 4);
        EXPECT_EQ(byName.value("link"), 10);
    }
    // The folder is handed back open, so its entries are examined by name.
    ZBOpenFolder open;
    ZBDirectoryListing::directoryContentsAtPath(root, nullptr, &open);
    ASSERT_GE(open.fd(), 0);
    const auto file = FileStatus::at(open.fd(), "folder", FileField::Type);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFolder());

    EXPECT_TRUE(ZBDirectoryListing::directoryContentsAtPath(root + "/missing", &types, &open).isEmpty());
    EXPECT_TRUE(types.isEmpty());
    EXPECT_EQ(open.fd(), -1);
    EXPECT_TRUE(ZBDirectoryListing::directoryContentsAtPath(root + "/file").isEmpty());
}

TEST(ZBDirectoryListingTest, NamesKeepAU_FEFFWhereverItStands)
{
    QTemporaryDir dir;
    QStringList expected{QString(QChar(0xFEFF)), u"\uFEFFRed"_qs, u"Re\uFEFFd"_qs};
    for (const QString& name : expected)
        ASSERT_TRUE(QFile(dir.path() + u'/' + name).open(QIODevice::WriteOnly)) << qPrintable(name);
    QStringList names = ZBDirectoryListing::directoryContentsAtPath(dir.path());
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);
}

// Each entry's name with its ending zero byte, and its type, in the listing's order.
std::vector<std::pair<QByteArray, uint8_t>> entriesOf(const ZBDirectoryEntries& listing)
{
    std::vector<std::pair<QByteArray, uint8_t>> entries;
    for (const ZBDirectoryEntries::Entry& entry : listing.entries)
        entries.emplace_back(QByteArray(listing.name(entry), qsizetype(entry.size) + 1), entry.type);
    return entries;
}

TEST(ZBDirectoryListingTest, AFolderReadInPiecesListsWhatAWholeReadDoes)
{
    // Names short and long, so the kernel's blocks end at odd places, with names left out among
    // them: read an entry at a time, a few hundred, a block's worth or more than the folder holds
    // at a time, the listing is the whole read's, in its order, the folder held open throughout.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    int kept = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray name = "e" + QByteArray::number(i) + QByteArray(i % 7 == 0 ? 200 : i % 13, 'n');
        if (i % 50 == 0)
            name.prepend("._");
        else if (i % 30 == 0)
            name.prepend(".");
        kept += i % 50 != 0;
        const int fd = ::open((root + "/" + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        ::close(fd);
    }
    ZBDirectoryEntries whole;
    ZBDirectoryListing::entriesAtPath(dir.path(), whole);
    ASSERT_EQ(whole.entries.size(), size_t(kept));
    for (const qsizetype step : {1, 300, 1024, 5000}) {
        SCOPED_TRACE(testing::Message() << step << " at a time");
        ZBDirectoryEntries pieces;
        ZBDirectoryReader reader(dir.path(), pieces);
        ASSERT_GE(reader.fd(), 0);
        for (qsizetype count = step; !reader.done(); count += step) {
            reader.readUntil(count);
            EXPECT_TRUE(reader.done() || qsizetype(pieces.entries.size()) >= count);
            EXPECT_GE(reader.fd(), 0);
        }
        EXPECT_EQ(entriesOf(pieces), entriesOf(whole));
        EXPECT_FALSE(pieces.fromFallback);
    }
}

TEST(ZBDirectoryListingTest, AFolderThatCannotBeReadOnEndsWithWhatWasRead)
{
    // Removed while it is read, the folder gives no more: the listing keeps the entries read
    // before and ends there, rather than falling back or giving nothing.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/going";
    const QByteArray bytes = QFile::encodeName(folder);
    ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        const int fd = ::open((bytes + "/g" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ZBDirectoryEntries listing;
    ZBDirectoryReader reader(folder, listing);
    ASSERT_FALSE(reader.done()) << "the folder fits one block";
    const auto before = entriesOf(listing);
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < kEntries; ++i)
        ASSERT_EQ(::unlink((bytes + "/g" + QByteArray::number(i)).constData()), 0);
    ASSERT_EQ(::rmdir(bytes.constData()), 0);
    reader.readAll();
    EXPECT_TRUE(reader.done());
    EXPECT_EQ(entriesOf(listing), before);
    EXPECT_FALSE(listing.fromFallback);
}

} // namespace
