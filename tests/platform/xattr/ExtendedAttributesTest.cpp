#include "platform/xattr/ExtendedAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/xattr.h>
#include <thread>

namespace {

const QString kTags = QStringLiteral("org.xelvarinfo:kMDItemXVUserTags");

// One file in a fresh folder on the temporary folder's file system; the tests skip when that file
// system keeps no user attributes.
class ExtendedAttributesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const int probe = ExtendedAttributes::set(file, QStringLiteral("vosk.probe"), "1");
        if (probe == ENOTSUP)
            GTEST_SKIP() << "the file system of " << qPrintable(dir.path()) << " keeps no user attributes";
        ASSERT_EQ(probe, 0) << strerror(probe);
        ASSERT_EQ(ExtendedAttributes::remove(file, QStringLiteral("vosk.probe")), 0);
    }

    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(ExtendedAttributesTest, SetGetListRemoveRoundTrip)
{
    const QByteArray binary("\0tag\xff\n", 6);
    ASSERT_EQ(ExtendedAttributes::set(file, kTags, binary), 0);
    ASSERT_EQ(ExtendedAttributes::set(file, QStringLiteral("xdg.comment"), QByteArray()), 0);
    ASSERT_EQ(ExtendedAttributes::set(file, QStringLiteral("naïve"), "v"), 0);

    const auto read = ExtendedAttributes::get(file, kTags);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.value, binary);
    const auto empty = ExtendedAttributes::get(file, QStringLiteral("xdg.comment"));
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value.isEmpty());

    // The kernel stores the prefixed name: another tool sees "user." + our name.
    char raw[16];
    EXPECT_EQ(::lgetxattr(QFile::encodeName(file).constData(), "user.org.xelvarinfo:kMDItemXVUserTags", raw, sizeof raw), 6);

    auto listed = ExtendedAttributes::list(file);
    ASSERT_TRUE(listed.ok());
    listed.names.sort();
    EXPECT_EQ(listed.names, QStringList({QStringLiteral("naïve"), kTags, QStringLiteral("xdg.comment")}));

    EXPECT_EQ(ExtendedAttributes::remove(file, kTags), 0);
    EXPECT_EQ(ExtendedAttributes::get(file, kTags).error, ENODATA);
    EXPECT_EQ(ExtendedAttributes::list(file).names.size(), 2);
}

// A read tries a short buffer first and asks the size only when that is too small: values and
// name lists on either side of it come back whole, and a file without attributes lists none.
TEST_F(ExtendedAttributesTest, ValuesAndNameListsOfEverySizeAroundTheFirstTry)
{
    auto listed = ExtendedAttributes::list(file);
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed.names.isEmpty());

    for (const qsizetype size : {1, 255, 511, 512, 513, 1000, 2000}) {
        QByteArray value(size, 'v');
        value[0] = char(size % 251);
        ASSERT_EQ(ExtendedAttributes::set(file, kTags, value), 0) << size;
        const auto read = ExtendedAttributes::get(file, kTags);
        ASSERT_TRUE(read.ok()) << size;
        EXPECT_EQ(read.value, value) << size;
    }

    // Thirty names of 30-odd bytes each: a list well past the first try.
    QStringList names{kTags};
    for (int i = 0; i < 30; ++i) {
        names.append(QStringLiteral("com.example.attribute-number-%1").arg(i));
        ASSERT_EQ(ExtendedAttributes::set(file, names.last(), "x"), 0) << i;
    }
    listed = ExtendedAttributes::list(file);
    ASSERT_TRUE(listed.ok());
    listed.names.sort();
    names.sort();
    EXPECT_EQ(listed.names, names);
}

TEST_F(ExtendedAttributesTest, ErrorsAreTheErrnoValues)
{
    const QString missingFile = dir.filePath(QStringLiteral("gone.jpg"));
    EXPECT_EQ(ExtendedAttributes::get(file, kTags).error, ENODATA);
    EXPECT_TRUE(ExtendedAttributes::get(file, kTags).value.isNull());
    EXPECT_EQ(ExtendedAttributes::remove(file, kTags), ENODATA);

    EXPECT_EQ(ExtendedAttributes::get(missingFile, kTags).error, ENOENT);
    EXPECT_EQ(ExtendedAttributes::set(missingFile, kTags, "a"), ENOENT);
    EXPECT_EQ(ExtendedAttributes::remove(missingFile, kTags), ENOENT);
    EXPECT_EQ(ExtendedAttributes::list(missingFile).error, ENOENT);
    EXPECT_FALSE(QFileInfo::exists(missingFile)) << "a failed write must not create the file";

    EXPECT_EQ(ExtendedAttributes::set(file, QString(), "a"), EINVAL);
    EXPECT_EQ(ExtendedAttributes::get(file, QString()).error, EINVAL);
}

TEST_F(ExtendedAttributesTest, FileSystemWithoutUserAttributesIsENOTSUP)
{
    if (!QFileInfo::exists(QStringLiteral("/proc/self/status")))
        GTEST_SKIP() << "no /proc here";
    EXPECT_EQ(ExtendedAttributes::set(QStringLiteral("/proc/self/status"), kTags, "a"), ENOTSUP);
}

TEST_F(ExtendedAttributesTest, SymbolicLinkIsNeverFollowed)
{
    const QString link = dir.filePath(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_EQ(ExtendedAttributes::set(file, kTags, "target"), 0);

    EXPECT_EQ(ExtendedAttributes::set(link, kTags, "through link"), EPERM);
    EXPECT_EQ(ExtendedAttributes::get(link, kTags).error, ENODATA);
    EXPECT_FALSE(ExtendedAttributes::list(link).names.contains(kTags));
    EXPECT_NE(ExtendedAttributes::remove(link, kTags), 0);
    EXPECT_EQ(ExtendedAttributes::get(file, kTags).value, QByteArray("target")) << "the link's target was changed";

    // A dangling link is still a file of its own, not a missing one.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(ExtendedAttributes::get(link, kTags).error, ENODATA);
}

// Listing by the open folder and the entry's name answers what listing by path does: for a file
// with a long list, one with a single name, one with none, a link (never followed) and an entry that is gone.
TEST_F(ExtendedAttributesTest, ListingByFolderAndNameAgreesWithListingByPath)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(ExtendedAttributes::set(file, QStringLiteral("com.example.attribute-number-%1").arg(i), "x"), 0);
    const QString bare = dir.filePath(QStringLiteral("bare.txt"));
    QFile(bare).open(QIODevice::WriteOnly);
    const QString tagged = dir.filePath(QStringLiteral("tagged.txt"));
    QFile(tagged).open(QIODevice::WriteOnly);
    ASSERT_EQ(ExtendedAttributes::set(tagged, kTags, "x"), 0);
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.jpg"))));

    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Each list, long and short, both after an empty answer and after one that was not.
    for (const char* name : {"bare.txt", "photo.jpg", "tagged.txt", "photo.jpg", "bare.txt", "tagged.txt", "link.jpg",
                             "gone.jpg"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        auto byPath = ExtendedAttributes::list(path);
        auto byFolder = ExtendedAttributes::listAt(folder, name, path);
        EXPECT_EQ(byFolder.error, byPath.error) << name;
        byPath.names.sort();
        byFolder.names.sort();
        EXPECT_EQ(byFolder.names, byPath.names) << name;
    }
    EXPECT_EQ(ExtendedAttributes::listAt(folder, "photo.jpg", file).names.size(), 30);
    EXPECT_EQ(ExtendedAttributes::listAt(folder, "gone.jpg", dir.filePath(QStringLiteral("gone.jpg"))).error, ENOENT);
    ::close(folder);
}

TEST_F(ExtendedAttributesTest, ValueThatDoesNotFitFailsAndKeepsTheEarlierValue)
{
    ASSERT_EQ(ExtendedAttributes::set(file, kTags, "earlier"), 0);

    // Over the kernel's 64 KiB limit for one value on every file system.
    const QByteArray huge(70000, 'h');
    const int hugeError = ExtendedAttributes::set(file, kTags, huge);
    EXPECT_TRUE(hugeError == E2BIG || hugeError == ENOSPC) << strerror(hugeError);
    EXPECT_EQ(ExtendedAttributes::get(file, kTags).value, QByteArray("earlier"));

    // One page: ext4 without large attributes refuses it; others keep it whole.
    const QByteArray page(4096, 'p');
    const int pageError = ExtendedAttributes::set(file, kTags, page);
    const auto afterPage = ExtendedAttributes::get(file, kTags);
    ASSERT_TRUE(afterPage.ok());
    if (pageError == 0) {
        EXPECT_EQ(afterPage.value, page);
    } else {
        EXPECT_TRUE(pageError == ENOSPC || pageError == E2BIG) << strerror(pageError);
        EXPECT_EQ(afterPage.value, QByteArray("earlier"));
    }

    const QByteArray fits(3000, 'f');
    ASSERT_EQ(ExtendedAttributes::set(file, kTags, fits), 0);
    EXPECT_EQ(ExtendedAttributes::get(file, kTags).value, fits);
}

TEST_F(ExtendedAttributesTest, ReadSurvivesAValueGrowingBetweenSizeAndRead)
{
    const QByteArray small(8, 's');
    const QByteArray large(3000, 'L');
    ASSERT_EQ(ExtendedAttributes::set(file, kTags, small), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i)
            ExtendedAttributes::set(file, kTags, i % 2 ? large : small);
    });
    int failures = 0;
    int torn = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto read = ExtendedAttributes::get(file, kTags);
        failures += !read.ok();
        torn += read.ok() && read.value != small && read.value != large;
    }
    done = true;
    writer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(ExtendedAttributesTest, ListLeavesOutOtherNamespaces)
{
    const QByteArray path = QFile::encodeName(file);
    if (::lsetxattr(path.constData(), "trusted.vosk", "t", 1, 0) != 0)
        GTEST_SKIP() << "cannot write a trusted attribute here: " << strerror(errno);
    ASSERT_EQ(ExtendedAttributes::set(file, QStringLiteral("mine"), "m"), 0);
    EXPECT_EQ(ExtendedAttributes::list(file).names, QStringList{QStringLiteral("mine")});
    EXPECT_EQ(ExtendedAttributes::get(file, QStringLiteral("trusted.vosk")).error, ENODATA)
        << "a design name must never reach another namespace";
}
