/*
 * Tries out what a document does for its user and what it tells about its file, on files and
 * folders the tests make themselves. The fixture points XDG_DATA_DIRS at a temporary folder whose
 * desktop entry starts a shell script. That script leaves its arguments in a file, and record()
 * waits for the file, so it has to be called after the launch. The later tests need no fixture:
 * they ask ZBDocCache for a document and compare its texts, table rows, badges and PDF with
 * expected values.
 */
#include "DocumentsFixture.h"

#include "documents/ZBDoc.h"
#include "documents/ZBDocCache.h"
#include "foundation/NSStringRusksAdditions.h"
#include "platform/pdf/PdfFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>


using namespace DocumentsTest;

namespace {

// Applications of the test only: a desktop entry whose program writes down its arguments.
class ZBDocActionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // Kept so that TearDown can put it back for later tests in the same process. A variable
        // that was unset comes back empty, which the XDG rules treat the same way.
        _savedDataDirs = qgetenv("XDG_DATA_DIRS");
        ::setenv("XDG_DATA_DIRS", QFile::encodeName(_dir.path() + "/data").constData(), 1);
        // The MIME database stays the system's; its applications do not.
        QDir().mkpath(_dir.path() + "/data");
        QFile::link(QStringLiteral("/usr/share/mime"), _dir.path() + "/data/mime");
        const QString record = _dir.path() + "/record";
        // The script writes one argument per line, so an argument split at its spaces would show
        // as extra lines. It writes to a .tmp file and renames it at the end: the record appears
        // complete or not at all, and record() can take its existence as the sign that it is
        // finished.
        makeFile(_dir.path() + "/viewer", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                              + record.toUtf8() + ".tmp'\nmv '" + record.toUtf8() + ".tmp' '"
                                              + record.toUtf8() + "'\n");
        // Exec names the script itself, so it needs the execute permission, and the shell needs to
        // read it.
        QFile::setPermissions(_dir.path() + "/viewer", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // %f stands for a single file path; the test expects it to arrive as one argument after
        // --show.
        makeFile(_dir.path() + "/data/applications/test-viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=" + _dir.path().toUtf8()
                     + "/viewer --show %f\nMimeType=image/png;\n");
    }
    void TearDown() override { ::setenv("XDG_DATA_DIRS", _savedDataDirs.constData(), 1); }

    // The launched program runs on its own, so this waits up to 30 seconds for its file. On a
    // timeout it returns a null string, and the caller's comparison fails instead of hanging.
    QString record()
    {
        const QString path = _dir.path() + "/record";
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 30000))
            return {};
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Each test gets a new fixture and with it a new folder, so a record left by one test cannot
    // satisfy the wait of another.
    QTemporaryDir _dir;
    QByteArray _savedDataDirs;
};

} // namespace

TEST_F(ZBDocActionsTest, OpeningWithAnApplicationPassesThePathAlone)
{
    // The name holds a quote, spaces, a command substitution and a semicolon. A shell that parsed
    // it would split it or run touch; handed over as one argument, it comes back unchanged on one
    // line.
    const QString path = _dir.path() + "/it's $(touch x); a.png";
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->openDocWithApp(QStringLiteral("No Such Application")));
    ASSERT_TRUE(doc->openDocWithApp(QStringLiteral("Test Viewer")));
    EXPECT_EQ(record(), "--show\n" + path + "\n");
    EXPECT_FALSE(QFile::exists(_dir.path() + "/x"));

    QFile::remove(path);
    EXPECT_FALSE(doc->openDocWithApp(QStringLiteral("test-viewer"))) << "the file is gone";
}

TEST_F(ZBDocActionsTest, CommentsBookmarksAndTheTrash)
{
    const QString path = homePath(QStringLiteral("actions/a.png"));
    makeImage(path);
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);

    EXPECT_TRUE(doc->getURL().isEmpty());
    // The query's ?, = and & have to survive being stored and read back.
    ASSERT_TRUE(doc->setURL(QStringLiteral("https://example.org/a?b=1&c=2")));
    EXPECT_EQ(doc->getURL(), "https://example.org/a?b=1&c=2");

    ASSERT_TRUE(doc->setFinderComment(QStringLiteral("a note")));
    EXPECT_EQ(doc->note(), "a note");

    ASSERT_TRUE(doc->moveFileToTrash());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(doc->moveFileToTrash()) << "nothing left to move";
}

TEST(ZBDocDescription, SizeGroupsAndFolderNames)
{
    QTemporaryDir dir;
    // Sizes on both sides of the group limits: 10239 is one byte below 10 * 1024 and 10240 already
    // belongs to the next group, so a limit counts to the group above it. Likewise 1048576 is 1024
    // * 1024, and 104857600 is a hundred times that.
    struct Case {
        qint64 size;
        const char* group;
    } cases[] = {
        {0, "Empty"},
        {10239, "Less than 10 KB"},
        {10240, "10 KB to 100 KB"},
        {1048575, "100 KB to 1 MB"},
        {1048576, "1 MB to 20 MB"},
        {104857600, "100 MB to 1 GB"},
        {1073741824, "More than 1 GB"},
    };
    for (const Case& c : cases) {
        // The size in the name gives each case its own path and document. The file f10239.bin is
        // used again below for the description.
        const QString path = dir.path() + QStringLiteral("/f%1.bin").arg(c.size);
        makeFile(path, {});
        ASSERT_TRUE(QFile::resize(path, c.size));   // sparse: no disk is used
        EXPECT_EQ(ZBDocCache::docAtPath(path)->fileSizeGroup(), c.group) << c.size;
    }
    QDir().mkpath(dir.path() + "/folder");
    EXPECT_EQ(ZBDocCache::docAtPath(dir.path() + "/folder")->fileSizeGroup(), "Folders");
    EXPECT_EQ(ZBDocCache::docAtPath(dir.path() + "/folder")->fileSizeString(), "Folder");

    // Below the home folder the display name leaves out the path to home; a file directly in home
    // shows "~".
    makeImage(homePath(QStringLiteral("Pictures/2024/May/a.png")));
    EXPECT_EQ(ZBDocCache::docAtPath(homePath(QStringLiteral("Pictures/2024/May/a.png")))->parentFolderFoDisplay(),
              QStringLiteral("Pictures \u2022 2024 \u2022 May"));
    makeImage(homePath(QStringLiteral("b.png")));
    EXPECT_EQ(ZBDocCache::docAtPath(homePath(QStringLiteral("b.png")))->parentFolderFoDisplay(), "~");
    // Outside home the whole path is shown. For /tmp/q/sub the replacement gives " • tmp • q •
    // sub", mid(3) drops the leading separator, and the prepended slash makes it "/tmp • q • sub".
    makeImage(dir.path() + "/sub/c.png");
    EXPECT_EQ(ZBDocCache::docAtPath(dir.path() + "/sub/c.png")->parentFolderFoDisplay(),
              QString(dir.path() + "/sub").replace(u'/', QStringLiteral(" \u2022 ")).mid(3).prepend(u'/'));

    // The start and the end are checked separately because the modification time between them
    // differs from run to run.
    const QString described = ZBDocCache::docAtPath(dir.path() + "/f10239.bin")->descriptionForUser();
    EXPECT_TRUE(described.startsWith("Size: " + stringFromByteCount(10239) + "\n\nModified: ")) << described.toStdString();
    EXPECT_TRUE(described.endsWith("\n\nPath: " + dir.path() + "/f10239.bin")) << described.toStdString();
}

// A document writes itself as a row of an HTML table: only the columns bound to a value count
// (never the flag column), rows alternate their class, a property it lacks is an empty cell, and
// a name that is markup stays text.
TEST(ZBDocDescription, TableRowsOfTheBoundColumns)
{
    const QString path = homePath(QStringLiteral("table/<b>&amp.png"));
    makeImage(path);
    {
        // The date is set before the document is made, so the document cannot have read an earlier
        // one. The block closes the file first.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2021, 3, 4), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    const ZBDocRef doc = ZBDocCache::docAtPath(path);
    ASSERT_TRUE(doc);
    const ZBDocTableColumns columns{
        {"flag", "Flag", "arrangedObjects.rating"},
        {"name", "Name", ""},
        {"path", "Path & folder", "arrangedObjects.filePath"},
        {"date", "Modified", "arrangedObjects.modificationDateOfFile"},
        {"other", "Other", "arrangedObjects.noSuchProperty"},
    };
    // Three of the five columns remain: "flag" is left out although it is bound, "name" because
    // its binding is empty. Titles are escaped too, so & becomes &amp;.
    EXPECT_EQ(ZBDoc::htmlTableHeaderLineForTable(columns),
              "<tr class=\"dh\"><td>Path &amp; folder</td><td>Modified</td><td>Other</td></tr>");
    // The date follows the system's short format, so the expected text is built with the same
    // locale rather than written out.
    const QString cells = "<td>" + path.toHtmlEscaped() + "</td><td>"
                          + QLocale::system().toString(QDate(2021, 3, 4), QLocale::ShortFormat) + "</td><td></td></tr>";
    const QString first = doc->htmlTableLineDescriptionForTable(columns);
    const QString second = doc->htmlTableLineDescriptionForTable(columns);
    EXPECT_TRUE(first.endsWith(cells)) << first.toStdString();
    EXPECT_TRUE(first.contains("table/&lt;b&gt;&amp;amp.png</td>")) << "the name stays text";
    // The alternation carries on from one call to the next, and which class comes first is left
    // open, hence the comparison as sets. The row's opening tag is exactly 15 characters long.
    EXPECT_EQ(QSet<QString>({first.left(15), second.left(15)}), QSet<QString>({"<tr class=\"d0\">", "<tr class=\"d1\">"}));
}

// The members of the document interface that only report: the rating badge of a rated document,
// no flag, the description, and the PDF of a PDF document.
TEST(ZBDocDescription, BadgesDescriptionAndPdf)
{
    const QString image = homePath(QStringLiteral("members/rated.png"));
    QFile::remove(image);   // a file of its own, without the rating an earlier run gave
    makeImage(image);
    const ZBDocRef doc = ZBDocCache::docAtPath(image);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->ratingIcon().isNull()) << "unrated";
    ASSERT_TRUE(doc->setRating(3));
    EXPECT_FALSE(doc->ratingIcon().isNull());
    EXPECT_TRUE(doc->flagIcon().isNull());
    const QString description = doc->description();
    // The address after 0x changes with every run, so the text is checked only around it.
    EXPECT_TRUE(description.startsWith("<ZBDoc: 0x")) << description.toStdString();
    EXPECT_TRUE(description.endsWith(doc->descriptionForUser()));
    EXPECT_FALSE(doc->pdf()) << "not a PDF";

    const QString pdfPath = homePath(QStringLiteral("members/page.pdf"));
    {
        // The painter is destroyed before the writer, and both before the document is asked for
        // its PDF; the file is complete only then.
        QPdfWriter writer(pdfPath);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
    }
    const std::unique_ptr<PdfFile> pdf = ZBDocCache::docAtPath(pdfPath)->pdf();
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 1);
}
