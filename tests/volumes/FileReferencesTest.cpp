/*
 * Checks symbolic links, alias records, file dates and file references, using real files in
 * temporary folders wherever a path is involved. The alias tests make a record with
 * aliasDataForPath and hand it, whole or altered, to resolveAliasDataToPath, which answers with
 * both a path and an error code. A link counts as an object of its own here, so links are made and
 * inspected with POSIX calls that do not follow them.
 */
#include "volumes/FileReferences.h"


#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using VoskTest::writeFile;

namespace {

// A link with exactly the stored target given (QFile::link would make it absolute).
void makeLink(const QString& target, const QString& link)
{
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not
    // the calling test.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

struct stat lstatOf(const QString& path)
{
    // Zeroed first, so a failed lstat hands back zeros instead of leftover memory. EXPECT_EQ is
    // used because the function returns a value.
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

} // namespace

TEST(Links, ResolutionTable)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir().mkpath(d + "/photos"));
    writeFile(d + "/file.jpg");
    makeLink("photos", d + "/relative");
    // The stored target ends in a slash, which the resolved path must lose; the link to the root
    // below must keep its only one.
    makeLink(d + "/photos/", d + "/trailing");
    makeLink("relative", d + "/chain");
    // The target is joined to the link's own folder without collapsing the dots, and it need not
    // exist.
    makeLink("../up", d + "/photos/dotdot");
    makeLink("/", d + "/root");

    // A path that is not a link, or does not exist, comes back unchanged.
    struct Case {
        QString path;
        QString expected;
    } cases[] = {
        {d + "/relative", d + "/photos"},
        {d + "/trailing", d + "/photos"},
        {d + "/chain", d + "/relative"},   // one step only
        {d + "/photos/dotdot", d + "/photos/../up"},
        {d + "/root", "/"},
        {d + "/file.jpg", d + "/file.jpg"},
        {d + "/missing", d + "/missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePathIfSymbolicLinkOrAlias(c.path), c.expected) << qPrintable(c.path);
    // Here a path that is not a link gives a null string, where the resolving function gives the
    // path itself.
    EXPECT_TRUE(DestinationOfSymbolicLinkAtPath(d + "/file.jpg").isNull());
    EXPECT_TRUE(QWSimpleUtilsFiles::isSymLink(d + "/trailing"));
    EXPECT_FALSE(QWSimpleUtilsFiles::isSymLink(d + "/photos"));
    EXPECT_FALSE(QWSimpleUtilsFiles::isSymLink(d + "/missing"));
}

TEST(Aliases, RoundTripAndTheLinkItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/target"));
    makeLink(dir.path() + "/target", dir.path() + "/link");
    // The record describes the link, so resolving it must give the link's path and not that of the
    // folder it points to.
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(dir.path() + "/link");
    ASSERT_FALSE(data.isEmpty());
    // Starts at a value other than the expected one, to show that the call really writes it.
    OSErr error = 1;
    EXPECT_EQ(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error), dir.path() + "/link");
    EXPECT_EQ(error, noErr);
    EXPECT_TRUE(QWSimpleUtilsFiles::aliasDataForPath(dir.path() + "/missing").isEmpty());
    EXPECT_TRUE(QWSimpleUtilsFiles::aliasDataForPath(QString()).isEmpty());
}

TEST(Aliases, ByteLayoutIsStable)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f";
    writeFile(path);
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(path);
    const QByteArray fsPath = QFile::encodeName(path);
    // 38 fixed bytes come before the path, so a path of 10 bytes makes a record of 48. The length
    // counts encoded bytes, not characters.
    ASSERT_EQ(data.size(), 38 + fsPath.size());
    EXPECT_EQ(data.left(4), "VKal");
    EXPECT_EQ(data[4], 1);
    EXPECT_EQ(data[5] & 0x02, 0) << "not a folder";
    const struct stat st = lstatOf(path);
    // Numbers are stored high byte first: the inode number fills bytes 14 to 21 and the path
    // length bytes 34 to 37, with the path straight after. Moving any of them would break records
    // already saved.
    EXPECT_EQ(qFromBigEndian<quint64>(data.constData() + 14), quint64(st.st_ino));
    EXPECT_EQ(qFromBigEndian<quint32>(data.constData() + 34), quint32(fsPath.size()));
    EXPECT_EQ(data.mid(38), fsPath);
}

TEST(Aliases, AFolderRenamedInPlaceIsFoundAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Before"));
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(dir.path() + "/Before");
    // A rename keeps the inode number held in the record, while the path stored there no longer
    // exists.
    ASSERT_TRUE(QDir().rename(dir.path() + "/Before", dir.path() + "/After"));
    OSErr error = 1;
    EXPECT_EQ(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error), dir.path() + "/After");
    EXPECT_EQ(error, noErr);

    ASSERT_TRUE(QDir(dir.path() + "/After").removeRecursively());
    // A well-formed record whose target is gone gives fnfErr, unlike the malformed ones in the
    // next test, which give paramErr.
    EXPECT_TRUE(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error).isNull());
    EXPECT_EQ(error, fnfErr);
}

TEST(Aliases, BadRecordsAreParameterErrors)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/f");
    const QByteArray good = QWSimpleUtilsFiles::aliasDataForPath(dir.path() + "/f");
    QByteArray newer = good;
    // Byte 4 is 1 in a record made here, so 2 stands for a later layout.
    newer[4] = 2;
    QByteArray badLength = good;
    // The stored path length is now one more than the bytes that follow it.
    badLength.chop(1);
    QByteArray unknownFlag = good;
    unknownFlag[5] = char(unknownFlag[5] | 0x80);
    // The remaining cases are no data at all, the four-byte tag alone, and a record shifted by one
    // so that its tag no longer matches.
    const QByteArray cases[] = {QByteArray(), QByteArray(""), QByteArray("VKal"), newer, badLength, good.mid(1), unknownFlag};
    for (const QByteArray& data : cases) {
        OSErr error = 0;
        EXPECT_TRUE(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error).isNull());
        EXPECT_EQ(error, paramErr);
    }
}

TEST(Aliases, ResolutionWithUserInterfaceIsRefusedOffTheMainThread)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/f");
    const QByteArray data = QWSimpleUtilsFiles::aliasDataForPath(dir.path() + "/f");
    OSErr error = 0;
    QString resolved;
    QThread* worker = QThread::create([&] { resolved = QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error, true); });
    worker->start();
    // Waiting ends the worker before resolved and error are read, so they need no lock. The thread
    // object does not delete itself.
    worker->wait();
    delete worker;
    EXPECT_TRUE(resolved.isNull());
    EXPECT_EQ(error, paramErr);
    // The same record resolves with the same flag on the main thread, so the thread alone caused
    // the refusal.
    EXPECT_EQ(QWSimpleUtilsFiles::resolveAliasDataToPath(data, &error, true), dir.path() + "/f");
}

TEST(FileDates, AdjustAddsTwoSecondsToTheObjectItReads)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    writeFile(target);
    makeLink(target, dir.path() + "/link");
    // The first entry is the access time and the second the modification time.
    const struct timespec fixed[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), fixed, 0), 0);
    // Without AT_SYMLINK_NOFOLLOW this would set the target's times again and leave the link's own
    // alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.path() + "/link").constData(), fixed, AT_SYMLINK_NOFOLLOW), 0);

    QWSimpleUtilsFiles::adjustModifictionDate(target);
    struct stat st = lstatOf(target);
    // Only the modification time gains two seconds. Both times are cut to whole microseconds on
    // the way: 987654321 becomes 987654000 and 123456789 becomes 123456000.
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000002);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654000);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456000);

    // A link's own times move; its target's stay.
    QWSimpleUtilsFiles::adjustModifictionDate(dir.path() + "/link");
    EXPECT_EQ(lstatOf(dir.path() + "/link").st_mtim.tv_sec, 1200000002);
    // The 2 comes from the first call on the target; had the call on the link followed it, this
    // would end in 4.
    EXPECT_EQ(lstatOf(target).st_mtim.tv_sec, 1200000002);
    QWSimpleUtilsFiles::adjustModifictionDate(dir.path() + "/missing");
}

TEST(FileDates, TimeFillsOnlyTheFieldsAskedFor)
{
    const QDateTime date(QDate(2009, 3, 7), QTime(13, 4, 5), Qt::LocalTime);
    int year = 0;
    int untouched = -1;
    // A null pointer means the field is not wanted, so the two calls between them cover all six.
    QWSimpleUtilsFiles::time(date, &year, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(year, 2009);
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QWSimpleUtilsFiles::time(date, nullptr, &month, &day, &hour, &minute, &second);
    EXPECT_EQ((QList<int>{month, day, hour, minute, second, untouched}), (QList<int>{3, 7, 13, 4, 5, -1}));
}

TEST(FileReferences, MakingAndReadingReferences)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/f");
    FSRef ref;
    // Starts as true so that the false expected below must have been written by the call.
    bool isFolder = true;
    EXPECT_EQ(FSPathMakeRefOurWay(QFile::encodeName(dir.path() + "/f"), &ref, &isFolder), noErr);
    EXPECT_FALSE(isFolder);
    EXPECT_EQ(FSRefToPath(ref), dir.path() + "/f");
    EXPECT_GT(AccessDateOfFileCatInfo(ref), 0.0);
    EXPECT_EQ(FSPathMakeRefOurWay(QFile::encodeName(dir.path() + "/missing"), &ref), fnfErr);
    EXPECT_EQ(FSPathMakeRefOurWay(QByteArray(), &ref), paramErr);
    // A reference that was never filled in gives a null path and a date of 0, not an error code.
    EXPECT_TRUE(FSRefToPath(FSRef{}).isNull());
    EXPECT_EQ(AccessDateOfFileCatInfo(FSRef{}), 0.0);
}
