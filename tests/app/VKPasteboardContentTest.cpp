#include "app/VKPasteboardContent.h"

#include "documents/DocumentsFixture.h"
#include "images/ZBPaletteColour.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

// What a drop or a paste on a browser window holds as a search, in the fixed order of the kinds.

namespace {

using namespace DocumentsTest;
using Kind = VKPasteboardContent::Kind;

std::unique_ptr<QMimeData> filesData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}


TEST(VKPasteboardContent, KindsInTheirFixedOrder)
{
    makeImage(homePath("Drops/a.png"));
    makeImage(homePath("Drops/b.jpg"));
    makeFile(homePath("Drops/notes.txt"), "words");
    makeImage(homePath("Drops/Other/c.png"));

    // A colour, even with files beside it, as the spot colour nearest to it.
    for (int index : {0, 7, 63}) {
        auto data = filesData({homePath("Drops")});
        data->setColorData(ZBPaletteColour::indexToNSColor(index));
        const VKPasteboardContent content = VKPasteboardContent::read(*data);
        EXPECT_EQ(content.kind, Kind::Colour);
        EXPECT_EQ(content.colourIndex, index);
        EXPECT_TRUE(VKPasteboardContent::acceptsDrag(*data));
    }
    // One folder constrains; two folders, or a folder and a file, are files to search colours by.
    const struct {
        QStringList paths;
        Kind kind;
        bool dragAccepted;
    } files[] = {
        {{homePath("Drops")}, Kind::Folder, true},
        {{homePath("Drops"), homePath("Drops/Other")}, Kind::Files, false},
        {{homePath("Drops/Other"), homePath("Drops/a.png")}, Kind::Files, false},
        {{homePath("Drops/a.png"), homePath("Drops/b.jpg")}, Kind::Files, true},
        {{homePath("Drops/notes.txt")}, Kind::Files, false},
    };
    for (const auto& c : files) {
        auto data = filesData(c.paths);
        const VKPasteboardContent content = VKPasteboardContent::read(*data);
        EXPECT_EQ(content.kind, c.kind) << c.paths.join(", ").toStdString();
        EXPECT_EQ(VKPasteboardContent::acceptsDrag(*data), c.dragAccepted) << c.paths.join(", ").toStdString();
        if (c.kind == Kind::Folder)
            EXPECT_EQ(content.folder, c.paths.first());
        else
            EXPECT_EQ(content.paths, c.paths);
    }
    // Remote files are not files here.
    {
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.png"))});
        EXPECT_EQ(VKPasteboardContent::read(data).kind, Kind::None);
        EXPECT_FALSE(VKPasteboardContent::acceptsDrag(data));
    }
    // Plain text is nothing to search by.
    {
        QMimeData data;
        data.setText(QStringLiteral("sunset"));
        EXPECT_EQ(VKPasteboardContent::read(data).kind, Kind::None);
        EXPECT_FALSE(VKPasteboardContent::acceptsDrag(data));
    }
}

TEST(VKPasteboardContent, ImageDataIsReadFittedOnlyWhenDropped)
{
    QMimeData data;
    data.setData(QStringLiteral("image/png"), VoskTest::solidPngBytes(QSize(640, 320), Qt::blue));
    EXPECT_TRUE(VKPasteboardContent::acceptsDrag(data));
    const VKPasteboardContent content = VKPasteboardContent::read(data);
    ASSERT_EQ(content.kind, Kind::Image);
    EXPECT_EQ(content.image.size(), QSize(128, 64));

    // Bytes that are no image give nothing.
    QMimeData broken;
    broken.setData(QStringLiteral("image/png"), QByteArray("\x89PNG not really", 15));
    EXPECT_EQ(VKPasteboardContent::read(broken).kind, Kind::None);
}

TEST(VKPasteboardContent, ImagesPastTheDecoderBoundAreRefused)
{
    // A bitmap whose header claims 20000 x 20000 pixels: the header alone is read, never the pixels.
    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "BMP"));
    const auto putLittle32 = [&](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char((value >> (8 * i)) & 0xff);
    };
    QMimeData data;
    data.setData(QStringLiteral("image/bmp"), bytes);
    ASSERT_EQ(VKPasteboardContent::read(data).kind, Kind::Image);   // the unpatched bitmap reads
    putLittle32(18, 20000);
    putLittle32(22, 20000);
    data.setData(QStringLiteral("image/bmp"), bytes);
    EXPECT_EQ(VKPasteboardContent::read(data).kind, Kind::None);
}

TEST(VKPasteboardContent, TemplatesTakeTheColoursLiterally)
{
    EXPECT_EQ(colourSearchFromTemplate("clr=xxxColorsxxx&con=~&", "5"), "clr=5&con=~&");
    EXPECT_EQ(colourSearchFromTemplate("clr=xxxColorsxxx&", "xs.3.12.t44b"), "clr=xs.3.12.t44b&");
    EXPECT_TRUE(colourSearchFromTemplate("", "5").isEmpty());
    EXPECT_TRUE(colourSearchFromTemplate("clr=xxxColorsxxx&", "").isEmpty());
}

} // namespace
