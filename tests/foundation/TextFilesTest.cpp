/*
 * Writes chosen bytes to temporary files and checks the text that ReadFileIntoString and
 * ReadFileIntoLines make of them. The second argument is a byte limit, with 0 meaning the whole
 * file. The cases settle when bytes count as UTF-8 and when as code page 1250, and what a limit, a
 * zero byte or a missing file does to the result.
 */
#include "foundation/TextFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class TextFiles : public testing::Test {
protected:
    // The local QFile closes and flushes on return, so the bytes are on disk before the test opens
    // the path.
    QString write(const QByteArray& bytes)
    {
        const QString path = _dir.filePath(QStringLiteral("file%1.txt").arg(_next++));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir _dir;
    int _next = 0;
};

} // namespace

TEST_F(TextFiles, DecodesUtf8ThenCodePage1250)
{
    // 0x8A cannot start a UTF-8 character, so the second row has to come out of the fallback.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", QByteArray("K\xc3\xb6ln \xc5\xa1\xc4\x8d"), QStringLiteral("Köln šč")},
        {"code page 1250", QByteArray("\x8a\x9a\xe8\xf8 \x80"), QStringLiteral("Šščř €")},
        {"ASCII", QByteArray("plain"), QStringLiteral("plain")},
    };
    for (const auto& c : cases) {
        const QString path = write(c.bytes);
        EXPECT_EQ(ReadFileIntoString(path, 0), c.text) << c.name;
        EXPECT_EQ(ReadFileIntoString(path, 1000), c.text) << c.name;
    }
}

TEST_F(TextFiles, LimitEndsAtTheFirstZeroByteAndAtMaxBytes)
{
    // The length is given because the literal holds a zero byte, where the one-argument
    // constructor would stop.
    const QString path = write(QByteArray("abc\0def", 7));
    EXPECT_EQ(ReadFileIntoString(path, 100), QStringLiteral("abc"));
    EXPECT_EQ(ReadFileIntoString(path, 2), QStringLiteral("ab"));
    // Without a limit the whole file is text, zero included.
    EXPECT_EQ(ReadFileIntoString(path, 0), QString::fromUtf8("abc\0def", 7));
}

TEST_F(TextFiles, LimitSplittingACharacterKeepsTheTextUtf8)
{
    // "aé€" is 61 C3 A9 E2 82 AC: limits of 2, 4 and 5 bytes cut a character in two.
    const QString path = write(QByteArray("a\xc3\xa9\xe2\x82\xac"));
    EXPECT_EQ(ReadFileIntoString(path, 2), QStringLiteral("a"));
    EXPECT_EQ(ReadFileIntoString(path, 3), QStringLiteral("aé"));
    EXPECT_EQ(ReadFileIntoString(path, 4), QStringLiteral("aé"));
    EXPECT_EQ(ReadFileIntoString(path, 5), QStringLiteral("aé"));
    EXPECT_EQ(ReadFileIntoString(path, 6), QStringLiteral("aé€"));
}

TEST_F(TextFiles, AFileThatItselfEndsInAHalfCharacterIsNotUtf8)
{
    // Here the file itself, not the limit, leaves C3 unfinished, so the text falls back to code
    // page 1250, where C3 is Ă.
    const QString path = write(QByteArray("a\xc3"));
    EXPECT_EQ(ReadFileIntoString(path, 0), QStringLiteral("aĂ"));
    EXPECT_EQ(ReadFileIntoString(path, 10), QStringLiteral("aĂ"));
}

TEST_F(TextFiles, MissingFileIsNullAndEmptyFileIsEmptyText)
{
    const QString missing = _dir.filePath(QStringLiteral("missing.txt"));
    EXPECT_TRUE(ReadFileIntoString(missing, 0).isNull());
    EXPECT_TRUE(ReadFileIntoLines(missing, 0).isEmpty());
    const QString empty = write(QByteArray());
    const QString text = ReadFileIntoString(empty, 0);
    EXPECT_FALSE(text.isNull());
    EXPECT_TRUE(text.isEmpty());
    // An empty file still has one empty line; a missing one has none.
    EXPECT_EQ(ReadFileIntoLines(empty, 0), QStringList{QString()});
}

TEST_F(TextFiles, LinesSplitAtNewlineWithAnEmptyLastLine)
{
    const QString path = write(QByteArray("one\ntwo\r\n\nthree\n"));
    // Only the newline separates, so the \r stays on its line.
    const QStringList expected{QStringLiteral("one"), QStringLiteral("two\r"), QString(), QStringLiteral("three"), QString()};
    EXPECT_EQ(ReadFileIntoLines(path, 0), expected);
}
