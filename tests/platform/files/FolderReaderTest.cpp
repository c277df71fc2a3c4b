/*
 * Reads real temporary folders through FolderReader and checks which names end up in a
 * FolderEntries, what is reported when the folder cannot be opened, and that names keep their
 * characters. Files are made from raw bytes, read in with readAll, and compared as sorted text,
 * since a folder gives its names in no fixed order. The warning about left-out names is expected
 * only once the reader is gone, so the first test ends the reader in an inner block and looks at
 * the log on both sides of that end.
 */
#include "platform/files/FolderReader.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The warnings logged while it lives.
class WarningsSeen {
public:
    // Qt has one message handler for the whole process, so the one replaced is kept for the
    // destructor to put back.
    WarningsSeen() { _previous = qInstallMessageHandler(&WarningsSeen::keep); }
    ~WarningsSeen()
    {
        qInstallMessageHandler(_previous);
        // The list is static and outlives the object: without this, the next case would count this
        // one's warnings too.
        sSeen.clear();
    }
    const QStringList& lines() const { return sSeen; }

private:
    // Static because Qt takes a plain function pointer, which carries no object; the list it fills
    // has to be static for the same reason.
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            sSeen.append(message);
    }
    static inline QStringList sSeen;
    QtMessageHandler _previous = nullptr;
};

// Takes bytes, not a QString, so that names that are not UTF-8 reach the file system unchanged. A
// failed assertion returns from this helper only: the calling test records it and goes on.
void makeFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

QStringList sortedNames(const FolderEntries& listing)
{
    QStringList names;
    QString name;
    for (const FolderEntries::Entry& entry : listing.entries) {
        listing.readName(entry, name);
        names.append(name);
    }
    names.sort();
    return names;
}

} // namespace

TEST(FolderReader, ListsByOneRuleAndCountsNamesThatAreNotText)
{
    // Names that are not UTF-8 would come back from their text as other bytes, so no path made
    // from them opens: left out, and said once for the folder however many there are.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder"_qs));
    // 0xFF occurs nowhere in UTF-8, and 0xC3 opens a two-byte character that 0x28 cannot complete,
    // so two of the six names are not text; 0xC3 0xA9 is a proper é.
    for (const char* name : {"/file", "/._file", "/.dot", "/caf\xc3\xa9", "/bad\xff", "/worse\xc3\x28"})
        makeFile(root + name);
    ASSERT_TRUE(QFile::link(dir.path() + u"/folder"_qs, dir.path() + u"/link"_qs));

    // Expected names stand in the order QStringList::sort gives, by code unit: '_' (0x5F) is below
    // 'd' (0x64), so "._file" precedes ".dot".
    const struct {
        FolderNames names;
        QStringList expected;
    } cases[] = {
        {FolderNames::All, {u"._file"_qs, u".dot"_qs, u"café"_qs, u"file"_qs, u"folder"_qs, u"link"_qs}},
        {FolderNames::WithoutAppleDouble, {u".dot"_qs, u"café"_qs, u"file"_qs, u"folder"_qs, u"link"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.names));
        // Outside the reader's block, so that it still listens while the reader is destroyed.
        WarningsSeen warnings;
        FolderEntries listing;
        {
            FolderReader reader(dir.path(), listing, c.names);
            ASSERT_GE(reader.fd(), 0);
            reader.readAll();
            EXPECT_TRUE(reader.done());
            EXPECT_EQ(reader.error(), 0);
            EXPECT_EQ(reader.skippedNames(), 2);
            EXPECT_TRUE(warnings.lines().isEmpty()) << "said before the folder was done with";
        }
        EXPECT_EQ(sortedNames(listing), c.expected);
        ASSERT_EQ(warnings.lines().size(), 1) << qPrintable(warnings.lines().join(u'\n'));
        // The spaces around the digit keep a 2 within the folder's random name from passing for
        // the count.
        EXPECT_TRUE(warnings.lines().first().contains(u" 2 "_qs)) << qPrintable(warnings.lines().first());
        EXPECT_TRUE(warnings.lines().first().contains(dir.path())) << qPrintable(warnings.lines().first());
        for (const FolderEntries::Entry& entry : listing.entries) {
            // The size leaves out the closing zero, which must stand right behind the name for it
            // to be used as a C string below.
            EXPECT_EQ(listing.name(entry)[entry.size], '\0');
            const QByteArray name(listing.name(entry));
            if (entry.type == FolderEntries::Unknown)   // a file system that does not say
                continue;
            if (name == "folder") {
                EXPECT_EQ(entry.type, FolderEntries::Folder);
            } else if (name == "link") {
                EXPECT_EQ(entry.type, FolderEntries::SymLink);
            }
        }
    }
    // Removed by their bytes: the temporary folder removes its entries by their text.
    for (const char* name : {"/bad\xff", "/worse\xc3\x28"})
        EXPECT_EQ(::unlink((root + name).constData()), 0) << name;
}

TEST(FolderReader, AFolderThatCannotBeOpenedListsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeFile(QFile::encodeName(dir.path()) + "/file");
    const struct {
        const char* name;
        int error;
    } cases[] = {{"/missing", ENOENT}, {"/file", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderEntries listing;
        // Something is in the listing beforehand, so the empty result at the end shows that a
        // failed open clears it too; a listing used again never shows an earlier folder's names as
        // this one's.
        listing.append("left from before");
        FolderReader reader(dir.path() + QString::fromLatin1(c.name), listing);
        EXPECT_EQ(reader.error(), c.error);
        EXPECT_EQ(reader.fd(), -1);
        EXPECT_TRUE(reader.done());
        EXPECT_FALSE(reader.readBlock());
        EXPECT_TRUE(listing.entries.empty());
    }
}

TEST(FolderReader, NamesKeepAU_FEFFWhereverItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // EF BB BF is U+FEFF in UTF-8, which decoders often drop at the start of a text as a byte
    // order mark. The last literal is split because a hex escape takes in all hex digits that
    // follow, and "d" is one.
    for (const char* name : {"/\xef\xbb\xbf", "/\xef\xbb\xbfRed", "/Re\xef\xbb\xbf" "d"})
        makeFile(root + name);
    FolderEntries listing;
    {
        FolderReader reader(dir.path(), listing);
        ASSERT_GE(reader.fd(), 0);
        reader.readAll();
        EXPECT_EQ(reader.skippedNames(), 0);
    }
    QStringList expected{QString(QChar(0xFEFF)), u"\uFEFFRed"_qs, u"Re\uFEFFd"_qs};
    expected.sort();
    EXPECT_EQ(sortedNames(listing), expected);
}
