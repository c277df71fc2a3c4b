// Image heads read by the crawl: found by the open folder or by path, with the size the file was
// stat'ed with, which may be stale by the time the file is read.

#include "IndexFixture.h"
#include "support/TestImages.h"

#include "platform/mdindex/index/MDFileStat.h"
#include "platform/mdindex/index/MDImageHeader.h"

#include <QFileInfo>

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

} // namespace
