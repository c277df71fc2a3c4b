/*
 * Tests the type identifiers given to files, extensions and MIME types, and the parent relation
 * between them. Lookups go to the table of declared types first; an extension or MIME type with no
 * declared answer gets a dynamic identifier, "dyn." plus an encoding from which the original text
 * can be read back. File typing builds on these lookups but also weighs the kind of entry and its
 * content, so those tests create real folders, links, a pipe and small files. The last test asks
 * the same question from several threads at once.
 */
#include "platform/types/DynamicTypes.h"
#include "platform/types/UniformTypeConstants.h"
#include "platform/types/UniformTypes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace {

// One question to conformsTo: does type equal parent or descend from it?
struct ConformanceCase {
    const char* type;
    const char* parent;
    bool conforms;
};

// The false rows matter as much as the true ones: the relation does not run from parent to child,
// and a folder is a directory but not data. Identifiers compare without regard to case. An
// undeclared identifier conforms to itself but not even to public.item, a dynamic one counts as
// data, and an empty string on either side conforms to nothing.
TEST(UniformTypesConformance, FollowsParentsTransitively)
{
    const ConformanceCase cases[] = {
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.item", true},
        {"public.jpeg", "public.content", true},
        {"com.nikon.raw-image", "public.camera-raw-image", true},
        {"com.nikon.raw-image", "public.image", true},
        {"com.canon.cr2-raw-image", "public.image", true},
        {"com.adobe.photoshop-image", "public.image", true},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"public.mpeg-4", "public.audiovisual-content", true},
        {"public.python-script", "public.source-code", true},
        {"public.python-script", "public.text", true},
        {"public.folder", "public.directory", true},
        {"com.apple.application-bundle", "public.directory", true},
        {"com.adobe.pdf", "public.composite-content", true},
        {"org.openxmlformats.wordprocessingml.document", "public.data", true},
        {"Public.JPEG", "public.IMAGE", true},
        {"public.image", "public.jpeg", false},
        {"public.jpeg", "public.movie", false},
        {"public.folder", "public.data", false},
        {"public.png", "public.camera-raw-image", false},
        {"public.mp3", "public.movie", false},
        {"org.example.undeclared", "org.example.undeclared", true},
        {"org.example.undeclared", "public.item", false},
        {"dyn.epb4xu", "public.data", true},
        {"dyn.epb4xu", "public.image", false},
        {"", "public.item", false},
        {"public.item", "", false},
    };
    for (const ConformanceCase& c : cases)
        EXPECT_EQ(UniformTypes::conformsTo(QString::fromLatin1(c.type), QString::fromLatin1(c.parent)), c.conforms)
            << c.type << " -> " << c.parent;
}

TEST(UniformTypesExtensions, MapExtensionsToDeclaredTypes)
{
    EXPECT_EQ(UniformTypes::preferredTypeForExtension("jpg"), "public.jpeg");
    EXPECT_EQ(UniformTypes::preferredTypeForExtension("JPEG"), "public.jpeg");
    EXPECT_EQ(UniformTypes::preferredTypeForExtension("nef"), "com.nikon.raw-image");
    EXPECT_EQ(UniformTypes::preferredTypeForExtension("psd"), "com.adobe.photoshop-image");
    // QString() equals any empty string in Qt, so these checks do not tell null from empty.
    EXPECT_EQ(UniformTypes::preferredTypeForExtension(""), QString());
    EXPECT_EQ(UniformTypes::typesForExtension("jpg"), QStringList{"public.jpeg"});
    // Unlike preferredTypeForExtension, which makes a dynamic identifier for an undeclared
    // extension, this list holds declared types and stays empty.
    EXPECT_TRUE(UniformTypes::typesForExtension("unknownext").isEmpty());
    EXPECT_TRUE(UniformTypes::typesForExtension("").isEmpty());

    // An extension claimed by a package type and a flat-file type splits by conformance.
    EXPECT_EQ(UniformTypes::typesForExtension("pages", kUTTypeDirectory), QStringList{"com.apple.iwork.pages.pages"});
    EXPECT_EQ(UniformTypes::typesForExtension("pages", kUTTypeData), QStringList{"com.apple.iwork.pages.sffpages"});
    // Both "pages" types descend from public.item, so this filter drops neither.
    EXPECT_EQ(UniformTypes::typesForExtension("pages", kUTTypeItem).size(), 2);
    EXPECT_TRUE(UniformTypes::typesForExtension("jpg", kUTTypeMovie).isEmpty());

    EXPECT_EQ(UniformTypes::preferredExtension("public.jpeg"), "jpg");
    // A general type such as public.image covers many formats and so names no extension of its
    // own.
    EXPECT_EQ(UniformTypes::preferredExtension("public.image"), QString());
    EXPECT_EQ(UniformTypes::preferredMimeType("com.adobe.pdf"), "application/pdf");
}

TEST(UniformTypesMime, MapsMimeTypesThroughAliasesAndAncestors)
{
    EXPECT_EQ(UniformTypes::preferredTypeForMimeType("image/png"), "public.png");
    EXPECT_EQ(UniformTypes::preferredTypeForMimeType("IMAGE/PNG"), "public.png");
    // Not in the table, but the MIME database knows it is plain text underneath.
    EXPECT_EQ(UniformTypes::preferredTypeForMimeType("text/x-makefile"), "public.plain-text");
    const QString unknown = UniformTypes::preferredTypeForMimeType("application/x-vosk-test");
    // With no declared type to be found, the MIME type itself is packed into the identifier, which
    // is how the next line gets it back.
    EXPECT_TRUE(UniformTypes::isDynamic(unknown));
    EXPECT_EQ(UniformTypes::preferredMimeType(unknown), "application/x-vosk-test");
}

TEST(DynamicTypes, AreStableAndReversible)
{
    // Written out literally: the identifier may be stored and must mean the same in a later run.
    EXPECT_EQ(DynamicTypes::forExtension("xyz"), "dyn.epb4xu");
    // Case is folded before encoding, so both spellings share one identifier.
    EXPECT_EQ(DynamicTypes::forExtension("XYZ"), "dyn.epb4xu");
    EXPECT_EQ(UniformTypes::preferredTypeForExtension("xyz"), "dyn.epb4xu");
    EXPECT_EQ(DynamicTypes::forExtension(""), QString());

    // Lengths from one to five letters would reveal characters lost or added at the end of the
    // encoding. "größe" needs more than one byte for some letters in UTF-8, and U+FEFF is there
    // because Qt's UTF-8 decoding drops it at the start of a text, taking it for a byte order
    // mark.
    const QStringList extensions{"a", "ab", "abc", "abcd", "abcde", "weird-ext_9", "größe",
                                 QString(QChar(0xFEFF)), u"\uFEFFjpg"_qs, u"jp\uFEFFg"_qs};
    for (const QString& e : extensions) {
        const QString type = DynamicTypes::forExtension(e);
        EXPECT_TRUE(type.startsWith("dyn.")) << qPrintable(type);
        EXPECT_EQ(UniformTypes::preferredExtension(type), e) << qPrintable(type);
        // The identifier records whether it holds an extension or a MIME type, so one is not
        // mistaken for the other.
        EXPECT_EQ(DynamicTypes::mimeTypeOf(type), QString());
    }
    EXPECT_NE(DynamicTypes::forExtension("ab"), DynamicTypes::forExtension("abc"));

    // Dynamic identifiers made elsewhere, or damaged, carry no tag.
    for (const char* foreign : {"dyn.ah62d4rv4ge80c5pe", "dyn.e", "dyn.eB", "dyn.epb4xv", "public.jpeg"})
        EXPECT_EQ(DynamicTypes::extensionOf(foreign), QString()) << foreign;
    // With no tag to read there is no extension or MIME type to describe, so the answer is empty.
    EXPECT_EQ(UniformTypes::description("dyn.ah62d4rv4ge80c5pe"), QString());
}

TEST(UniformTypesDescriptions, ComeFromTheTableOrTheMimeDatabase)
{
    EXPECT_EQ(UniformTypes::description("public.jpeg"), "JPEG image");
    EXPECT_EQ(UniformTypes::description("public.FOLDER"), "Folder");
    EXPECT_EQ(UniformTypes::description("org.example.undeclared"), QString());
    // "mobi" is not in the table; the MIME database has a name for it.
    EXPECT_FALSE(UniformTypes::description(UniformTypes::preferredTypeForExtension("mobi")).isEmpty());
}

// Gives each test a temporary folder to fill, removed together with its contents when the test
// ends.
class FileTypeTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A complete PNG made in memory, so recognition by content has a genuine image to find
    // whatever name the file gets.
    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QTemporaryDir dir;
};

TEST_F(FileTypeTest, TypesFilesByKindExtensionAndContent)
{
    const QByteArray pngBytes = png();
    struct Case {
        QString path;
        QString type;
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Tool.app"));
    // The target is written first and is a valid PNG, so the expected public.symlink shows that
    // the link itself is typed and not followed.
    ASSERT_TRUE(QFile::link(write("target.png", pngBytes), dir.filePath("link.png")));
    // Filling the table also writes the files, so they all exist before the loop starts. For
    // "qqq", which no declared type claims, content is tried next: a PNG or plain text is
    // recognised, while the five binary bytes match nothing and leave the dynamic type of the
    // extension. The leading dot of ".hidden" does not begin an extension, so its content decides.
    // A missing file has no type, despite its jpg ending.
    const Case cases[] = {
        {dir.filePath("folder"), "public.folder"},
        {dir.filePath("Tool.app"), "com.apple.application-bundle"},
        {dir.filePath("link.png"), "public.symlink"},
        {write("photo.jpg", "not really a jpeg"), "public.jpeg"},           // a declared extension decides
        {write("noextension", pngBytes), "public.png"},                     // content decides
        {write("picture.qqq", pngBytes), "public.png"},
        {write("notes.qqq", QByteArray("\x00\x01\x02\xff\xfe", 5)), "dyn.eofyxc"},
        {write("notes.txt.qqq", "some words"), "public.plain-text"},
        {write("empty", ""), "public.data"},
        {write(".hidden", pngBytes), "public.png"},
        {write("plain", "just some words\n"), "public.plain-text"},
        {dir.filePath("missing.jpg"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniformTypes::typeOfFile(c.path), c.type) << qPrintable(c.path);
    // The kind is the description of the type found: content gives public.png, which reads "PNG
    // image".
    EXPECT_EQ(UniformTypes::kindOfFile(dir.filePath("noextension")), "PNG image");
}

// Opening a FIFO for reading normally blocks until a writer appears, so looking at its content
// would hang this test. Its png ending must not decide either: it is neither a picture nor data,
// just public.item.
TEST_F(FileTypeTest, NeverOpensAFifo)
{
    const QString path = dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(UniformTypes::typeOfFile(path), "public.item");
}

TEST(UniformTypesThreads, FirstUseFromManyThreadsAgrees)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element, nothing is reallocated and
    // no lock is needed.
    std::vector<QString> answers(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&answers, i] { answers[std::size_t(i)] = UniformTypes::preferredTypeForExtension("cr2"); });
    // All threads must be joined before the answers are read; joining is what makes their writes
    // visible here.
    for (std::thread& t : threads)
        t.join();
    for (const QString& a : answers)
        EXPECT_EQ(a, "com.canon.cr2-raw-image");
}

} // namespace
