// Image heads read by the crawl: found by the open folder or by path, with the size the file was
// stat'ed with, which may be stale by the time the file is read.

#include "IndexFixture.h"
#include "support/TestImages.h"

#include "platform/mdindex/index/MDFileStat.h"
#include "platform/mdindex/index/MDImageHeader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A file that grew or shrank between its stat and its read is still read to its end: a head cut
// at the stale size would give a wrong size or none, and one taken as whole too early would not
// be read again from the file.
TEST(MDImageHeaderRead, SizeAndKeywordsAreRightWhateverTheStatSaidAndHoweverTheFileIsFound)
{
    MDIndexTest::Tree tree;
    tree.image(u"turned.jpg"_qs, QSize(300, 200), "JPEG");
    ASSERT_TRUE(VoskTest::setJpegOrientation(tree.path(u"turned.jpg"_qs), 6));
    tree.image(u"plain.png"_qs, QSize(300, 200), "PNG");
    for (const QString& relative : {u"turned.jpg"_qs, u"plain.png"_qs})
        tree.keywords(relative, {u"dune"_qs}, {u"sand"_qs});

    const MDOpenFolder folder(tree.root());
    ASSERT_EQ(folder.error(), 0);
    const auto entryAt = [&](const QString& name) {
        QString listed;
        for (const MDDirEntry& entry : folder.entries()) {
            folder.readName(entry, listed);
            if (listed == name)
                return folder.at(entry);
        }
        ADD_FAILURE() << qPrintable(name) << " is not listed";
        return MDEntryAt();
    };

    const struct {
        QString name;
        QByteArray format;
        QSize displayed;
    } files[] = {{u"turned.jpg"_qs, "jpeg", QSize(200, 300)}, {u"plain.png"_qs, "png", QSize(300, 200)}};
    for (const auto& file : files) {
        const QString path = tree.path(file.name);
        const qint64 size = QFileInfo(path).size();
        for (const qint64 statted : {size, qint64(-1), size / 2, qint64(0), size + 1, size * 3}) {
            for (const bool byFolder : {true, false}) {
                const MDImageHeader header = MDImageHeader::read(path, file.format, byFolder ? entryAt(file.name) : MDEntryAt(), statted);
                const std::string what = file.name.toStdString() + " stat'ed at " + std::to_string(statted) + " of "
                                         + std::to_string(size) + (byFolder ? " by folder" : " by path");
                EXPECT_EQ(header.pixelSize, file.displayed) << what;
                EXPECT_EQ(header.keywords, (QStringList{u"dune"_qs, u"sand"_qs})) << what;
            }
        }
    }
}

struct PngChunk {
    QByteArray type;
    QByteArray bytes;   // the whole chunk: length, type, data and checksum
};

std::vector<PngChunk> pngChunks(const QByteArray& file)
{
    std::vector<PngChunk> chunks;
    for (qsizetype at = 8; at + 12 <= file.size();) {
        const auto* length = reinterpret_cast<const uchar*>(file.constData() + at);
        const qsizetype size = 12 + qsizetype(quint32(length[0]) << 24 | length[1] << 16 | length[2] << 8 | length[3]);
        chunks.push_back({file.mid(at + 4, 4), file.mid(at, size)});
        at += size;
    }
    return chunks;
}

bool isTextChunk(const PngChunk& chunk)
{
    return chunk.type == "tEXt" || chunk.type == "zTXt" || chunk.type == "iTXt";
}

// A PNG without metadata is sized from its header alone; one whose keywords sit in text chunks,
// before the image data or after it (PNG allows either), still has them read; one cut short is
// still sized, and one whose chunks do not add up is not taken for plain.
TEST(MDImageHeaderRead, PngKeywordsAreFoundWhereverTheirChunksLie)
{
    MDIndexTest::Tree tree;
    tree.image(u"plain.png"_qs, QSize(300, 200), "PNG");
    tree.image(u"tagged.png"_qs, QSize(300, 200), "PNG");
    tree.keywords(u"tagged.png"_qs, {u"dune"_qs}, {u"sand"_qs});
    const auto bytesOf = [&](const QString& name) {
        QFile file(tree.path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray plain = bytesOf(u"plain.png"_qs), tagged = bytesOf(u"tagged.png"_qs);
    const std::vector<PngChunk> taggedChunks = pngChunks(tagged);
    ASSERT_TRUE(std::any_of(taggedChunks.begin(), taggedChunks.end(), isTextChunk));

    // The tagged file with its text chunks moved after the image data, just before IEND.
    QByteArray trailing = tagged.left(8), texts;
    for (const PngChunk& chunk : taggedChunks) {
        if (isTextChunk(chunk))
            texts += chunk.bytes;
        else if (chunk.type == "IEND")
            trailing += texts + chunk.bytes;
        else
            trailing += chunk.bytes;
    }
    QByteArray overrun = plain;
    overrun[8 + 12 + 13] = char(0x7F);   // the length of the chunk after IHDR, far past the end

    const QStringList keywords{u"dune"_qs, u"sand"_qs};
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList keywords;
        QSize size;   // invalid: no reader makes sense of the file
    } cases[] = {
        {"plain", plain, {}, QSize(300, 200)},
        {"text before the image data", tagged, keywords, QSize(300, 200)},
        {"text after the image data", trailing, keywords, QSize(300, 200)},
        {"cut short before IEND", plain.left(plain.size() - 12), {}, QSize(300, 200)},
        {"a chunk overrunning the file", overrun, {}, QSize()},
    };
    for (const auto& c : cases) {
        const QString path = tree.path(u"case.png"_qs);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        const MDImageHeader header = MDImageHeader::read(path, "png", {}, c.bytes.size());
        EXPECT_EQ(header.pixelSize, c.size) << c.what;
        EXPECT_EQ(header.keywords, c.keywords) << c.what;
    }
}

} // namespace
