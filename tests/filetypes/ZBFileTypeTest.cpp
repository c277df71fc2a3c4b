/*
 * Checks that a type identifier is chosen correctly from a file's extension, its content, its
 * place on disk and the content type an index item reports, and that identifiers are turned into
 * readable names. Some answers are cached per extension for the whole process, so the order of
 * calls inside a test is part of what it checks. File tests write real files into a temporary
 * folder; the slow-volume test also swaps in a mount table that shows one subfolder as a network
 * mount.
 */
#include "filetypes/ZBFileType.h"

#include "platform/mounts/MountTable.h"
#include "volumes/QWFileUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Stored under a name that does not suggest PNG, these bytes lead to "public.png" only if the
// content is read.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The length is given because the first byte is zero; measured as a C string the array would be
// empty.
const QByteArray kNoMagic("\x00\x01\x02\xff\xfe", 5);

class FileTypeFixture : public ::testing::Test {
protected:
    // A repeated run of a test would find the extensions it typed in the caches.
    void SetUp() override { ZBFileType::forgetCachedTypesForTesting(); }

    // Creates missing parent folders, so a name such as "local/shot" works. The file is flushed
    // and closed when f goes out of scope, before the caller uses the path. ASSERT cannot be used
    // in a function that returns a value, hence EXPECT.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

// The caches live for the whole process, so every test uses extensions no other test uses.

TEST(ZBFileTypeStoring, SevenRulesInOrder)
{
    const QString dynA = "dyn.emfrgg";   // the dynamic type of the extension "abc"
    struct Case {
        const char* rule;
        QString extension, extensionUTI, pathUTI, expected;
    };
    // The number in each name is the rule that should decide. Rules are tried in order: for "abc"
    // with dynA and "public.png", rule 2 answers before the dynamic type matters. QString's ==
    // treats null and empty as equal, so an expected QString() means no type, whichever of the two
    // comes back.
    const Case cases[] = {
        {"1: no extension", "", "public.jpeg", "public.jpeg", QString()},
        {"1: no types", "jpg", "", "", QString()},
        {"2: concrete path type", "jpg", "public.png", "public.jpeg", "public.jpeg"},
        {"2: even against a dynamic extension type", "abc", dynA, "public.png", "public.png"},
        {"3: equal dynamic types", "abc", dynA, dynA, dynA},
        {"4: long extension", "abcdefghijklmno", "public.jpeg", "", QString()},
        {"4: 14 characters pass", "abcdefghijklmn", "public.jpeg", "", "public.jpeg"},
        {"4: blank", "a b", "public.jpeg", "", QString()},
        {"5: concrete extension type", "abc", "public.jpeg", "dyn.eother", "public.jpeg"},
        {"6: path type missing", "abc", dynA, "", QString()},
        {"6: extension type missing", "abc", "", dynA, QString()},
        {"7: path type made from the extension", "ABC", "dyn.eextension", dynA, "dyn.eextension"},
        {"7: path type from another extension", "abd", "dyn.eextension", dynA, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBFileType::bestUTIForStoringExtension(c.extension, c.extensionUTI, c.pathUTI), c.expected)
            << c.rule;
}

TEST_F(FileTypeFixture, ResolvesFilesAndCachesByExtensionOnlyWhenTheExtensionDecides)
{
    // A declared extension is cached: later files with it are typed without a look at them.
    EXPECT_EQ(ZBFileType::utiForFile(write("a.jpg", "not a jpeg")), "public.jpeg");
    // The folder must come after a.jpg: the cached "jpg" answers before the disk is looked at, so
    // even a folder gets the image type.
    ASSERT_TRUE(QDir(dir.path()).mkdir("album.jpg"));
    EXPECT_EQ(ZBFileType::utiForFile(dir.filePath("album.jpg")), "public.jpeg");

    // A folder typed first must not make every later file with its extension a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Trip.jpe"));
    EXPECT_EQ(ZBFileType::utiForFile(dir.filePath("Trip.jpe")), "public.folder");
    EXPECT_EQ(ZBFileType::utiForFile(write("b.jpe", "x")), "public.jpeg");

    // Nor may a file typed by its content type the other files of its undeclared extension.
    EXPECT_EQ(ZBFileType::utiForFile(write("pic.zq7", pngBytes())), "public.png");
    EXPECT_EQ(ZBFileType::utiForFile(write("data.zq7", kNoMagic)), "dyn.epjyto");

    // A missing file gets its extension's type; nothing at all gives null.
    EXPECT_EQ(ZBFileType::utiForFile(dir.filePath("gone.tiff")), "public.tiff");
    EXPECT_EQ(ZBFileType::utiForFile(dir.filePath("gone")), QString());
    EXPECT_EQ(ZBFileType::utiForFile(QString()), QString());
}

// An extension of 16 characters below a cache folder is typed as plain data, while 15 characters
// there, or 16 elsewhere, go through the normal lookup.
TEST_F(FileTypeFixture, LongExtensionsInCacheFoldersAreData)
{
    const QString sixteen = "abcdefghijklmnop";
    const QString fifteen = "abcdefghijklmno";
    EXPECT_EQ(ZBFileType::utiForPath(dir.filePath(".cache/x/f." + sixteen), sixteen), "public.data");
    EXPECT_EQ(ZBFileType::utiForPath("/Users/me/Library/Caches/f." + sixteen, sixteen), "public.data");
    // One character shorter: resolved normally (the file is missing, so its extension's type).
    EXPECT_EQ(ZBFileType::utiForPath(dir.filePath(".cache/x/f." + fifteen), fifteen),
              ZBFileType::utiForFileExtension(fifteen));
    EXPECT_EQ(ZBFileType::utiForPath(dir.filePath("f." + sixteen), sixteen), ZBFileType::utiForFileExtension(sixteen));
}

// Makes the subfolder "slow" look like an NFS mount by pointing the process-wide mount table at a
// file written here.
class SlowVolumeTest : public FileTypeFixture {
protected:
    void SetUp() override
    {
        slow = dir.filePath("slow");
        ASSERT_TRUE(QDir().mkpath(slow));
        const QString mountInfo = dir.filePath("mountinfo");
        QFile f(mountInfo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
        // The fifth field is the mount point and the word after the dash is the file system type.
        // Everything below slow is therefore on nfs4, while the root line above keeps the rest of
        // the temporary folder on ext4.
        f.write(QStringLiteral("90 1 0:55 / %1 rw,relatime shared:2 - nfs4 server:/export rw\n").arg(slow).toUtf8());
        // Flushes the lines to disk before the mount table reads them.
        f.close();
        MountTable::setMountInfoPathForTesting(mountInfo);
        // The set of slow volumes follows from the mount table, so it is rebuilt after each change
        // of the path.
        QWFileUtils::rebuildSlowVolumes();
        ASSERT_TRUE(QWFileUtils::pathIsOnSlowVolume(slow + "/x"));
    }

    // Runs even when an ASSERT stopped SetUp. The rebuild has to follow the reset, or later tests
    // in this process would still see the faked volume.
    void TearDown() override
    {
        MountTable::setMountInfoPathForTesting(QString());
        QWFileUtils::rebuildSlowVolumes();
    }

    QString slow;
};

TEST_F(SlowVolumeTest, NeverReadsTheFile)
{
    // Both files hold a PNG image; only the one on the local volume is looked into.
    EXPECT_EQ(ZBFileType::utiForFile(write("local/shot", pngBytes())), "public.png");
    EXPECT_EQ(ZBFileType::utiForFile(write("slow/shot", pngBytes())), ZBFileType::utiForFileExtension("unknown"));
    EXPECT_EQ(ZBFileType::utiForFile(write("slow/picture.zq8", pngBytes())), ZBFileType::utiForFileExtension("zq8"));

    // Starts with a marker so that the check below proves the out-parameter was written. The slow
    // path yields no type itself; the extension's type comes back only through this pointer.
    QString fromExtension = "untouched";
    EXPECT_EQ(ZBFileType::utiForPathSlow(write("slow/frame.cr2", pngBytes()), "cr2", &fromExtension), QString());
    EXPECT_EQ(fromExtension, "com.canon.cr2-raw-image");
}

TEST(ZBFileTypeItems, TypesIndexItemsByExtensionAndContentType)
{
    ZBFileType::forgetCachedTypesForTesting();
    int asked = 0;
    // Wraps a type in a callable that counts its calls, so asked shows whether the item was
    // consulted. It refers to the local counter and must not outlive this test.
    auto item = [&asked](const char* type) {
        return ZBFileType::ItemContentType([&asked, type] {
            ++asked;
            return QString::fromLatin1(type);
        });
    };
    // Agreement caches the extension; the item is not asked again.
    EXPECT_EQ(ZBFileType::utiForMDItem(item("public.mpeg-4"), "mp4", false), "public.mpeg-4");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ZBFileType::utiForMDItem(item("public.png"), "mp4", false), "public.mpeg-4");
    EXPECT_EQ(asked, 1);

    // Three calls with "m4v" give three answers: a differing type wins, an empty one gives way to
    // the extension, and the next differing type wins again, so neither earlier answer was cached.
    EXPECT_EQ(ZBFileType::utiForMDItem(item("com.example.special"), "m4v", false), "com.example.special");
    EXPECT_EQ(ZBFileType::utiForMDItem(item(""), "m4v", false), "com.apple.m4v-video");
    EXPECT_EQ(ZBFileType::utiForMDItem(item("public.jpeg"), "m4v", false), "public.jpeg");   // not cached
    EXPECT_EQ(ZBFileType::utiForMDItem(item("public.data"), "longextension", false), "public.data");
    // With neither a type nor an extension, the last argument decides between folder and plain
    // item.
    EXPECT_EQ(ZBFileType::utiForMDItem(item(""), "", true), "public.folder");
    EXPECT_EQ(ZBFileType::utiForMDItem(nullptr, "", false), "public.item");
}

// A thread remembers the extension it found in the cache last: files of mixed extensions, in any
// order and again, each get their own extension's type, and an extension the cache does not hold
// is decided afresh rather than taken for the one before it.
TEST(ZBFileTypeItems, MixedExtensionsEachGetTheirOwnType)
{
    const ZBFileType::ItemContentType none;
    const auto contentType = [](const char* type) { return ZBFileType::ItemContentType([type] { return QString::fromLatin1(type); }); };
    // Cached first, by agreement of the item's type with the extension's only one.
    ASSERT_EQ(ZBFileType::utiForMDItem(contentType("public.jpeg"), "jpg", false), "public.jpeg");
    ASSERT_EQ(ZBFileType::utiForMDItem(contentType("public.png"), "png", false), "public.png");
    // Rows must run in this order. "jpg" with an item type of PNG still gives "public.jpeg" from
    // the cache, while "JPG" misses because the lookup is case-sensitive. A cached extension
    // follows each miss to show that the miss did not disturb it.
    const struct {
        const char* extension;
        const char* itemType;   // null: the item has none
        const char* expected;
    } cases[] = {
        {"jpg", nullptr, "public.jpeg"},   {"jpg", nullptr, "public.jpeg"},
        {"png", nullptr, "public.png"},    {"jpg", "public.png", "public.jpeg"},
        {"JPG", "public.tiff", "public.tiff"},   // not the cached "jpg"
        {"png", nullptr, "public.png"},    {"zq9", "public.data", "public.data"},
        {"png", nullptr, "public.png"},    {"", nullptr, "public.item"},
        {"jpg", nullptr, "public.jpeg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZBFileType::utiForMDItem(c.itemType ? contentType(c.itemType) : none, c.extension, false), c.expected)
            << c.extension;
}

// None of these paths is expected to exist, so the extension alone decides; "JPG" shows that case
// does not count here.
TEST(ZBFileTypeKinds, ImagesAndMovies)
{
    struct Case {
        const char* path;
        bool image, movie;
    };
    const Case cases[] = {
        {"/nowhere/a.jpg", true, false},  {"/nowhere/a.JPG", true, false}, {"/nowhere/a.nef", true, false},
        {"/nowhere/a.psd", true, false},  {"/nowhere/a.mov", false, true}, {"/nowhere/a.mkv", false, true},
        {"/nowhere/a.txt", false, false}, {"/nowhere/a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZBFileType::isImage(c.path), c.image) << c.path;
        EXPECT_EQ(ZBFileType::isMovie(c.path), c.movie) << c.path;
    }
    EXPECT_EQ(ZBFileType::allUTIsForExtension("app", true), QStringList{"com.apple.application-bundle"});
    EXPECT_TRUE(ZBFileType::allUTIsForExtension("jpg", true).isEmpty());
    EXPECT_TRUE(ZBFileType::allUTIsForExtension("", false).isEmpty());
    EXPECT_EQ(ZBFileType::preferredUTIForExtension(""), QString());
    // Not a full inverse: "tiff" leads to this type, but the type leads back to "tif".
    EXPECT_EQ(ZBFileType::fileExtensionForUTI("public.tiff"), "tif");
}

// Names come by several routes: "tree_" and "ZBExtensionSearch_" are dropped before the lookup,
// text after "ZBkMDItemKind_" is used as it stands, "com.sony.raw-image" takes its middle part,
// and a type made from an extension is named after it. An undeclared identifier comes back
// unchanged.
TEST(ZBFileTypeNames, NamesEveryKindOfType)
{
    struct Case {
        QString uti, name;
    };
    const Case cases[] = {
        {"tree_com.nikon.raw-image", "nikon Raw"},
        {"com.sony.raw-image", "sony Raw"},
        {"tree_public.image", "Images"},
        {"ZBExtensionSearch_public.jpeg", "JPEG"},
        {"ZBkMDItemKind_Holiday snapshot", "Holiday snapshot"},
        {"com.canon.cr2-raw-image", "Canon CR2 raw"},
        {"public.mpeg-4", "MPEG-4 movie"},
        {"org.example.undeclared", "org.example.undeclared"},
        {ZBFileType::utiForFileExtension("xyz"), "xyz file"},
        {ZBFileType::utiForFileExtension("FP5"), "FileMaker file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZBFileType::displayNameForUTI(c.uti), c.name) << qPrintable(c.uti);
    EXPECT_EQ(ZBFileType("public.png").displayName(), "PNG");
    EXPECT_EQ(ZBFileType("public.png"), ZBFileType("public.png"));
    EXPECT_FALSE(ZBFileType("public.png") == ZBFileType("public.jpeg"));
}

// Returns the number from a generated name, or -1 for a name of another form. Several threads call
// it at once; C++ initialises a function-local static once even then.
int unknownNumber(const QString& name)
{
    static const QRegularExpression trailing("^Unknown type (\\d+)$");
    const QRegularExpressionMatch m = trailing.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST(ZBFileTypeNames, NamelessDynamicTypesGetTheNextNumberEachTime)
{
    // The counter is shared by the process, so the first number depends on what ran before and
    // only differences are checked. Asking for the same type again gives a new number: if first is
    // 4, again is 6.
    const int first = unknownNumber(ZBFileType::displayNameForUTI("dyn.ah62d4rv4ge80c5pe"));
    const int second = unknownNumber(ZBFileType::displayNameForUTI("dyn.ah62d4rv4ge81a6xu"));
    const int again = unknownNumber(ZBFileType::displayNameForUTI("dyn.ah62d4rv4ge80c5pe"));
    ASSERT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(again, first + 2);
}

TEST(ZBFileTypeNames, NumbersStayDistinctUnderThreads)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // appends only to its own inner vector.
    std::vector<std::vector<int>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&numbers, t] {
            for (int i = 0; i < kEach; ++i)
                numbers[std::size_t(t)].push_back(unknownNumber(ZBFileType::displayNameForUTI("dyn.a" + QString::number(t))));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> distinct;
    for (const auto& list : numbers)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), std::size_t(kThreads * kEach));
    // The size alone would still be 1600 if exactly one name failed to parse, since -1 would count
    // as one distinct value.
    EXPECT_EQ(distinct.count(-1), 0u);
}

} // namespace
