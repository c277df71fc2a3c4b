// The store's load: a restart gives the index the first run left, whatever the tree holds, and a
// store file that is damaged or of another format is refused, made anew and filled again.

#include "IndexFixture.h"

#include "platform/mdindex/query/MDQuery.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace MDIndexTest;

namespace {

// Names that are bytes, not text (Linux names need not be UTF-8): the index leaves them out, and
// so does QTemporaryDir when it removes the tree, so they are removed here.
const char* const kRawNames[] = {"latin1 caf\xe9", "\xff\xfe"};

void makeRawFiles(const QString& folder)
{
    QDir().mkpath(folder);
    for (const char* name : kRawNames) {
        const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::write(fd, "raw", 3), 3);
        ::close(fd);
    }
}

class RawFilesRemover {
public:
    explicit RawFilesRemover(const QString& folder) : _folder(QFile::encodeName(folder)) {}
    ~RawFilesRemover()
    {
        for (const char* name : kRawNames)
            ::unlink((_folder + '/' + name).constData());
    }

private:
    QByteArray _folder;
};

struct TreeCase {
    const char* name;
    std::function<void(const Tree&)> make;
    qsizetype items;   // folders included
};

const TreeCase kTrees[] = {
    {"empty", [](const Tree&) {}, 0},
    {"one file", [](const Tree& t) { t.text(u"only.txt"_qs, "one"); }, 1},
    {"odd names",
     [](const Tree& t) {
         for (const QString& name : {u"say \"hi\" \\ there.txt"_qs, u"line\nbreak"_qs, u"tab\there"_qs,
                                     u"\u0001control"_qs, u"Cafe\u0301.txt"_qs, u"Caf\u00e9.txt"_qs,
                                     u"\U0001F600 smile"_qs, u"star * and ?"_qs, u"-dash"_qs,
                                     u"trailing  "_qs, QString(250, u'n')})
             t.text(u"odd/"_qs + name, name.toUtf8());
         makeRawFiles(t.path(u"odd"_qs));
         t.image(u"odd/\u00fcber \u65e5\u672c.png"_qs, QSize(7, 3));
         t.storedAttribute(u"odd/Caf\u00e9.txt"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"\u00e9t\u00e9"_qs, u"\"q\""_qs});
     },
     1 + 11 + 1},
    {"deep folders",
     [](const Tree& t) {
         QString folder = u"d"_qs;
         for (int depth = 1; depth < 40; ++depth)
             folder += u"/d"_qs + QString::number(depth);
         t.text(folder + u"/bottom.txt"_qs, "deep");
         t.image(u"d/d1/d2/top.png"_qs, QSize(2, 2));
     },
     40 + 2},
    {"10,000 files",
     [](const Tree& t) {
         for (int i = 0; i < 10000; ++i) {
             const QString name = QStringLiteral("f%1/%2.txt").arg(i % 20).arg(i);
             t.text(name, QByteArray::number(i));
             if (i % 1000 == 0)
                 t.storedAttribute(name, u"kMDItemStarRating"_qs, qint64(i / 1000));
         }
     },
     10000 + 20},
};

// Queries answered from the attribute index and the columns a load makes in bulk: kinds, types,
// ratings, tags, names, negations.
const char* const kLoadQueries[] = {
    "(kMDItemContentTypeTree == \"public.image\") && (kMDItemSupportFileType != MDSystemFile)",
    "kMDItemContentTypeTree != \"public.image\"",
    "kMDItemContentType == \"public.folder\" || kMDItemKind == \"*text*\"cd",
    "kMDItemStarRating >= 4 || kMDItemStarRating == 0",
    "kMDItemStarRating != *",
    "kMDItemXVUserTags == \"\u00e9t\u00e9\"cd",
    "kMDItemFSName == \"*1*\"cd && kMDItemDisplayName != \"*9*\"",
};

// Each query's hits, as paths.
QMap<QString, QStringList> answers(MDIndex& index, const QString& root)
{
    QMap<QString, QStringList> found;
    for (const char* text : kLoadQueries) {
        const auto compiled = MDQuery::compile(QString::fromUtf8(text));
        found.insert(QString::fromUtf8(text),
                     relativePaths(index.evaluate(*compiled.query, {u"/"_qs}, 0, 1e9).items, root));
    }
    return found;
}

} // namespace

// Compared item by item and attribute by attribute, and by the answers to queries: right after
// the load, before the tree has been looked at, and once the reconcile has found nothing to read
// again.
TEST(MDStoreLoad, ARestartGivesTheIndexTheFirstRunLeft)
{
    for (const TreeCase& c : kTrees) {
        SCOPED_TRACE(c.name);
        Tree tree;
        const RawFilesRemover remover(tree.path(u"odd"_qs));
        c.make(tree);
        QMap<QString, QVariantMap> first;
        QMap<QString, QStringList> firstAnswers;
        {
            auto index = tree.index({}, 4);
            ASSERT_TRUE(startAndWait(*index));
            first = contents(*index);
            firstAnswers = answers(*index, tree.root());
        }
        EXPECT_EQ(first.size(), c.items);
        auto again = tree.index({}, 4);
        ASSERT_TRUE(again->start());
        EXPECT_EQ(contents(*again), first) << "as loaded";
        EXPECT_EQ(answers(*again, tree.root()), firstAnswers) << "as loaded";
        ASSERT_TRUE(again->waitUntilReady(std::chrono::seconds(60)));
        EXPECT_EQ(again->extractionCount(), 0u);
        EXPECT_EQ(contents(*again), first) << "once reconciled";
    }
}

namespace {

// Warnings logged while one lives.
class WarningLog {
public:
    WarningLog()
    {
        std::lock_guard guard(lock());
        lines().clear();
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtWarningMsg)
                return;
            std::lock_guard guard(lock());
            lines().append(message);
        });
    }
    ~WarningLog() { qInstallMessageHandler(_previous); }
    QStringList taken() const
    {
        std::lock_guard guard(lock());
        return lines();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler _previous = nullptr;
};

void runSql(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The first page of a table, where its rows or the pages below it are listed.
qint64 rootPageOf(const QString& file, const char* table)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &read, nullptr);
    sqlite3_bind_text(read, 1, table, -1, SQLITE_STATIC);
    const qint64 page = sqlite3_step(read) == SQLITE_ROW ? sqlite3_column_int64(read, 0) : -1;
    sqlite3_finalize(read);
    sqlite3_close(db);
    return page;
}

void overwrite(const QString& file, qint64 at, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << f.errorString().toStdString();
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Damage {
    const char* name;
    std::function<void(const QString& file)> apply;
    const char* logged;   // in the warning that says why the files are read again
};

const Damage kDamages[] = {
    {"not a database", [](const QString& f) { overwrite(f, 0, QByteArray(64 * 1024, 'x')); }, "damaged"},
    {"cut after its first page", [](const QString& f) { ASSERT_TRUE(QFile::resize(f, 16384)); }, "damaged"},
    {"the folders' page overwritten",
     [](const QString& f) {
         const qint64 page = rootPageOf(f, "folders");
         ASSERT_GT(page, 1);
         overwrite(f, (page - 1) * 16384, QByteArray(16384, '\xa5'));
     },
     "damaged"},
    {"an older format", [](const QString& f) { runSql(f, "UPDATE meta SET value = 3 WHERE key = 'version'"); },
     "of format 3"},
    {"a newer format", [](const QString& f) { runSql(f, "UPDATE meta SET value = 99 WHERE key = 'version'"); },
     "of format 99"},
};

} // namespace

// Whatever the file holds, the index starts, says in the log why it reads every file again, holds
// what a first index holds, and leaves a sound store: the next start reads no file.
TEST(MDStoreLoad, ADamagedOrForeignStoreIsMadeAnewAndFilledAgain)
{
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        Tree tree;
        tree.image(u"a/one.png"_qs, QSize(10, 20));
        tree.text(u"a/two.txt"_qs, "two");
        tree.storedAttribute(u"a/two.txt"_qs, u"kMDItemXVUserTags"_qs, QStringList{u"Green"_qs});
        for (int i = 0; i < 300; ++i)
            tree.text(QStringLiteral("b%1/%2.txt").arg(i % 3).arg(i), "many");
        QMap<QString, QVariantMap> first;
        {
            auto index = tree.index();
            ASSERT_TRUE(startAndWait(*index));
            first = contents(*index);
        }
        const QString file = tree.store() + u"/index.sqlite"_qs;
        ASSERT_FALSE(QFile::exists(file + u"-wal"_qs)) << "the store was left with a log to replay";
        d.apply(file);

        {
            WarningLog log;
            auto index = tree.index();
            ASSERT_TRUE(startAndWait(*index));
            EXPECT_EQ(index->extractionCount(), quint64(first.size()));
            EXPECT_EQ(contents(*index), first);
            const QStringList warnings = log.taken();
            EXPECT_TRUE(warnings.filter(QString::fromUtf8(d.logged)).size() == 1) << warnings.join(u'\n').toStdString();
        }
        auto again = tree.index();
        ASSERT_TRUE(startAndWait(*again));
        EXPECT_EQ(again->extractionCount(), 0u);
        EXPECT_EQ(contents(*again), first);
    }
}
