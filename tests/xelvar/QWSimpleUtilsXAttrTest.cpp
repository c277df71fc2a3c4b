// The one-time attribute-key conversion pass, run over an index of a temporary tree.

#include "xelvar/QWSimpleUtilsXAttr.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/mdindex/index/MDIndex.h"
#include "platform/plist/PropertyList.h"
#include "platform/threads/ProcessState.h"
#include "platform/threads/StoppableWait.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

const QString kPrefix = QStringLiteral("com.apple.metadata:");

// A binary property list (a text) of exactly size bytes, so the index reads it as a value.
QByteArray plistOfSize(qsizetype size)
{
    for (qsizetype length = size - 64; length <= size; ++length) {
        const QByteArray bytes = PropertyList::encode(QString(length, u'r'));
        if (bytes.size() == size)
            return bytes;
    }
    ADD_FAILURE() << "no property list of " << size << " bytes";
    return {};
}

// A temporary folder whose file system takes attribute values of 8 KB (ext4 keeps every
// attribute of a file in one 4 KB block; tmpfs has no such limit); empty when none does.
QString folderForBigAttributes()
{
    for (const QString& base : {QDir::tempPath(), u"/dev/shm"_qs}) {
        QTemporaryDir probe(base + u"/vosk-xattr-XXXXXX"_qs);
        if (!probe.isValid())
            continue;
        const QString file = probe.path() + u"/probe"_qs;
        QFile(file).open(QIODevice::WriteOnly);
        if (ExtendedAttributes::set(file, u"probe"_qs, QByteArray(8192, 'x')) == 0)
            return base;
    }
    return {};
}

class XAttrKeyPass : public ::testing::Test {
protected:
    explicit XAttrKeyPass(const QString& base = QDir::tempPath())
        : _dir(base + u"/vosk-xattrkey-XXXXXX"_qs)
    {
    }
    void SetUp() override { QDir().mkpath(root()); }
    // The done flags are user defaults, kept for the process: a repeated run would find its pass
    // marked done before it ran.
    void TearDown() override
    {
        for (const QString& key : _flagsRun)
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

    QString root() const { return _dir.path() + u"/root"_qs; }
    QString path(const QString& name) const { return root() + u'/' + name; }

    void file(const QString& name, const QMap<QString, QByteArray>& attributes)
    {
        QFile out(path(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.close();
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            ASSERT_EQ(ExtendedAttributes::set(path(name), kPrefix + it.key(), it.value()), 0);
    }
    ExtendedAttributes::ReadResult attribute(const QString& name, const QString& key) const
    {
        return ExtendedAttributes::get(path(name), kPrefix + key);
    }

    MDIndex& index()
    {
        if (!_index) {
            MDIndex::Options options;
            options.roots = {root()};
            options.storeFolder = _dir.path() + u"/store"_qs;
            _index = std::make_unique<MDIndex>(options);
            _index->start();
            EXPECT_TRUE(_index->waitUntilReady(std::chrono::seconds(60)));
        }
        return *_index;
    }

    // Runs the pass on this thread, by default without its start delay.
    void runPass(const QString& oldKey, const QString& newKey,
                 std::chrono::milliseconds startDelay = std::chrono::milliseconds(0))
    {
        _flagsRun.append(flag(oldKey, newKey));
        const QVariantMap args{{u"old"_qs, oldKey}, {u"new"_qs, newKey}, {u"pref"_qs, flag(oldKey, newKey)}};
        QWSimpleUtilsXAttr::crunchThroughChangingXAttr(args, &index(), startDelay);
    }
    static QString flag(const QString& oldKey, const QString& newKey) { return u"UpdatedXAttr_"_qs + oldKey + newKey; }
    static bool flagIsSet(const QString& oldKey, const QString& newKey)
    {
        return UserDefaults::standardUserDefaults().boolForKey(flag(oldKey, newKey));
    }

    QTemporaryDir _dir;
    std::unique_ptr<MDIndex> _index;
    QStringList _flagsRun;
};

TEST_F(XAttrKeyPass, MovesValuesAndNeverOverwritesANewerValue)
{
    const QByteArray rating3 = PropertyList::encode(qint64(3));
    const QByteArray rating5 = PropertyList::encode(qint64(5));
    file(u"small"_qs, {{u"kOldRating"_qs, rating3}});
    file(u"newer"_qs, {{u"kOldRating"_qs, rating3}, {u"kNewRating"_qs, rating5}});
    file(u"other"_qs, {{u"kUnrelated"_qs, rating3}});

    runPass(u"kOldRating"_qs, u"kNewRating"_qs);

    EXPECT_EQ(attribute(u"small"_qs, u"kNewRating"_qs).value, rating3);
    EXPECT_EQ(attribute(u"small"_qs, u"kOldRating"_qs).error, ENODATA);
    // Written after the old value, the new one wins; the old one stays as a failed write leaves it.
    EXPECT_EQ(attribute(u"newer"_qs, u"kNewRating"_qs).value, rating5);
    EXPECT_EQ(attribute(u"newer"_qs, u"kOldRating"_qs).value, rating3);
    EXPECT_EQ(attribute(u"other"_qs, u"kNewRating"_qs).error, ENODATA);
    EXPECT_TRUE(flagIsSet(u"kOldRating"_qs, u"kNewRating"_qs));
    // Once done, the pass is not started again.
    EXPECT_FALSE(QWSimpleUtilsXAttr::changeXAttrKey(u"kOldRating"_qs, u"kNewRating"_qs));
}

class XAttrKeyPassBigValues : public XAttrKeyPass {
protected:
    XAttrKeyPassBigValues() : XAttrKeyPass(bigBase()) {}
    static QString bigBase()
    {
        static const QString base = folderForBigAttributes();
        return base.isEmpty() ? QDir::tempPath() : base;
    }
    void SetUp() override
    {
        if (folderForBigAttributes().isEmpty())
            GTEST_SKIP() << "no file system here takes 8 KB attribute values";
        XAttrKeyPass::SetUp();
    }
};

TEST_F(XAttrKeyPassBigValues, ValuesOf8192BytesOrMoreStayUnderTheOldKey)
{
    const QByteArray fits = plistOfSize(8191);
    const QByteArray tooBig = plistOfSize(8192);
    file(u"fits"_qs, {{u"kOldBig"_qs, fits}});
    file(u"toobig"_qs, {{u"kOldBig"_qs, tooBig}});

    runPass(u"kOldBig"_qs, u"kNewBig"_qs);

    EXPECT_EQ(attribute(u"fits"_qs, u"kNewBig"_qs).value, fits);
    EXPECT_EQ(attribute(u"fits"_qs, u"kOldBig"_qs).error, ENODATA);
    EXPECT_EQ(attribute(u"toobig"_qs, u"kNewBig"_qs).error, ENODATA);
    EXPECT_EQ(attribute(u"toobig"_qs, u"kOldBig"_qs).value, tooBig);
    EXPECT_TRUE(flagIsSet(u"kOldBig"_qs, u"kNewBig"_qs));
}

TEST_F(XAttrKeyPass, AQueryThatFindsNothingStillSetsTheFlag)
{
    file(u"plain"_qs, {});
    runPass(u"kOldNothing"_qs, u"kNewNothing"_qs);
    EXPECT_TRUE(flagIsSet(u"kOldNothing"_qs, u"kNewNothing"_qs));
}

TEST_F(XAttrKeyPass, AQueryThatCannotBeMadeLeavesTheFlagUnset)
{
    runPass(u"not a key"_qs, u"kNewBad"_qs);
    EXPECT_FALSE(flagIsSet(u"not a key"_qs, u"kNewBad"_qs));
}

TEST_F(XAttrKeyPass, TerminatingStopsAfterTheCurrentItemWithTheFlagUnset)
{
    const QByteArray value = PropertyList::encode(qint64(4));
    file(u"first"_qs, {{u"kOldStop"_qs, value}});
    file(u"second"_qs, {{u"kOldStop"_qs, value}});
    index();
    struct Reset {
        ~Reset() { gIsTerminating = false; }
    } reset;
    gIsTerminating = true;
    runPass(u"kOldStop"_qs, u"kNewStop"_qs);
    const int converted = int(attribute(u"first"_qs, u"kNewStop"_qs).ok()) + int(attribute(u"second"_qs, u"kNewStop"_qs).ok());
    EXPECT_EQ(converted, 1);
    EXPECT_FALSE(flagIsSet(u"kOldStop"_qs, u"kNewStop"_qs));

    // The next run goes on where the first stopped and touches the converted file no more.
    gIsTerminating = false;
    runPass(u"kOldStop"_qs, u"kNewStop"_qs);
    EXPECT_TRUE(attribute(u"first"_qs, u"kNewStop"_qs).ok());
    EXPECT_TRUE(attribute(u"second"_qs, u"kNewStop"_qs).ok());
    EXPECT_TRUE(flagIsSet(u"kOldStop"_qs, u"kNewStop"_qs));
}

// The program starts the pass half a minute after launch: a quit before then must not wait for
// it, or the shut-down's wait for the last worker runs out.
TEST_F(XAttrKeyPass, AQuitDuringTheStartDelayEndsThePassUnbegun)
{
    file(u"waiting"_qs, {{u"kOldWait"_qs, PropertyList::encode(qint64(2))}});
    index();
    struct Reset {
        ~Reset() { gIsTerminating = false; }
    } reset;
    std::thread quit([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setTerminating();
    });
    const auto start = std::chrono::steady_clock::now();
    runPass(u"kOldWait"_qs, u"kNewWait"_qs, std::chrono::hours(1));
    quit.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(attribute(u"waiting"_qs, u"kNewWait"_qs).ok());
    EXPECT_FALSE(flagIsSet(u"kOldWait"_qs, u"kNewWait"_qs));
}

} // namespace
