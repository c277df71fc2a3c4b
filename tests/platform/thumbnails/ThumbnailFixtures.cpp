/*
 * Makes the test files and reads back their pixels. Pictures have one red quarter, so a sampled
 * point tells both which picture was used and how it was turned. The EXIF helpers change a file
 * that already exists, so it must be saved first. The fixture gives every test its own file folder
 * and its own cache folder, the latter through XDG_CACHE_HOME.
 */
#include "ThumbnailFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <exiv2/exiv2.hpp>

namespace ThumbnailFixtures {

QImage markedImage(QSize size, QColor fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    // Only the top-left quarter is red: in a 1600 by 1200 image it covers 800 by 600. A turn moves
    // it to another corner.
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), Qt::red);
    return image;
}

bool saveImage(const QImage& image, const QString& path, const char* format)
{
    return image.save(path, format, 90);
}

bool setOrientation(const QString& path, int orientation)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // This is a copy, so the change reaches the file only through setExifData and
        // writeMetadata. Reading first keeps tags already there, such as an embedded thumbnail.
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return false;
    }
}

bool setExifThumbnail(const QString& path, const QImage& thumbnail)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    return thumbnail.save(&buffer, "jpg", 90) && setExifThumbnailBytes(path, jpeg);
}

// The bytes are embedded without a check that they form a picture, which lets a test plant an
// unreadable preview.
bool setExifThumbnailBytes(const QString& path, const QByteArray& jpeg)
{
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                long(jpeg.size()));
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return false;
    }
}

bool writeOnePagePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one painter unit is one PDF point.
    writer.setResolution(72);
    QPainter painter(&writer);
    // The painter is inactive if the writer could not begin, for example when the path cannot be
    // opened.
    if (!painter.isActive())
        return false;
    const QRect page = painter.viewport();
    painter.fillRect(QRect(0, 0, page.width(), page.height() / 4), Qt::black);
    return painter.end();
}

QColor colourAt(const QImage& image, double fx, double fy)
{
    // Fractions run from 0 to 1, and the minus one keeps 1.0 on the last pixel: 0.75 of a 200 wide
    // image is int(0.75 * 199) = 149.
    return image.pixelColor(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

bool isReddish(QColor colour)
{
    // The margins allow for colours shifted by lossy compression and scaling.
    return colour.red() > 180 && colour.green() < 80 && colour.blue() < 80;
}

} // namespace ThumbnailFixtures

void ThumbnailTest::SetUp()
{
    ASSERT_TRUE(fFiles.isValid());
    ASSERT_TRUE(fCache.isValid());
    // Saved before it is overwritten, so that TearDown can put it back.
    fOldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(fCache.path()));
}

void ThumbnailTest::TearDown()
{
    qputenv("XDG_CACHE_HOME", fOldCache);
}
