/*
 * Tests how a taken file name gets a number: first the pure naming rule from a table, then the
 * search among real files in a temporary folder. The tests create files to occupy names and
 * compare the path handed back, up to the case where no number is left.
 */
#include "volumes/QWFileUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE returns from this helper alone, so the calling test goes on after a failed open.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
}

} // namespace

// The number goes before the last dot, so archive.tar.gz with 3 becomes archive.tar 3.gz. A dot at
// the start begins no extension: .profile with 1 becomes .profile 1.
TEST(FindUnusedPath, NumberedNameTable)
{
    struct Case {
        const char* name;
        int n;
        const char* expected;
    } cases[] = {
        {"photo.jpg", 1, "photo 1.jpg"},
        {"photo.jpg", 2, "photo 2.jpg"},
        {"archive.tar.gz", 3, "archive.tar 3.gz"},
        {"notes", 2, "notes 2"},
        {".profile", 1, ".profile 1"},
        {"Fotos", 1000, "Fotos 1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWFileUtils::numberedFileName(QString::fromUtf8(c.name), c.n), QString::fromUtf8(c.expected)) << c.name;
}

TEST(FindUnusedPath, TakesTheFirstFreeNumber)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    EXPECT_EQ(QWFileUtils::findUnusedPath(d + "/photo.jpg"), d + "/photo.jpg");
    touch(d + "/photo.jpg");
    touch(d + "/photo 1.jpg");
    EXPECT_EQ(QWFileUtils::findUnusedPath(d + "/photo.jpg"), d + "/photo 2.jpg");
    // A dangling link takes its name too.
    ASSERT_TRUE(QFile::link(d + "/nowhere", d + "/photo 2.jpg"));
    EXPECT_EQ(QWFileUtils::findUnusedPath(d + "/photo.jpg"), d + "/photo 3.jpg");
}

TEST(FindUnusedPath, NeverReturnsAnExistingPathWhenAllAreTaken)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    touch(d + "/a.txt");
    for (int n = 1; n <= 1000; ++n)
        touch(d + QStringLiteral("/a %1.txt").arg(n));
    // With a.txt and the numbers 1 to 1000 occupied, the search gives up with a null string.
    EXPECT_TRUE(QWFileUtils::findUnusedPath(d + "/a.txt").isNull());
}

TEST(FindUnusedPath, KeepsTheNameAsWritten)
{
    QTemporaryDir dir;
    // Precomposed "é": decomposing it would name another file on Linux.
    const QString composed = dir.path() + QString::fromUtf8("/caf\xc3\xa9.jpg");
    EXPECT_EQ(QWFileUtils::findUnusedPath(composed), composed);
    touch(composed);
    EXPECT_EQ(QWFileUtils::findUnusedPath(composed), dir.path() + QString::fromUtf8("/caf\xc3\xa9 1.jpg"));
}
