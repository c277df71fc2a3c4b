#pragma once

// Files the thumbnail tests draw for themselves: JPEGs (with an EXIF orientation or an EXIF
// thumbnail written by exiv2), PNGs, a one-page PDF; and a thumbnail cache of the test's own.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ThumbnailFixtures {

// A solid picture of size with a red top-left quarter, so orientation shows.
QImage markedImage(QSize size, QColor fill);
bool saveImage(const QImage& image, const QString& path, const char* format);
// Writes Exif.Image.Orientation into the file.
bool setOrientation(const QString& path, int orientation);
// Embeds thumbnail as the file's EXIF thumbnail (IFD1).
bool setExifThumbnail(const QString& path, const QImage& thumbnail);
// Embeds the bytes as the file's EXIF thumbnail, whatever they hold.
bool setExifThumbnailBytes(const QString& path, const QByteArray& bytes);
// One A4 portrait page with a black bar across its top.
bool writeOnePagePdf(const QString& path);
// The colour at the centre of the part (0..1 fractions of the image).
QColor colourAt(const QImage& image, double fx, double fy);
bool isReddish(QColor colour);

} // namespace ThumbnailFixtures

// Each test gets an empty folder for its files and a thumbnail cache of its own.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString file(const QString& name) const { return fFiles.filePath(name); }

    QTemporaryDir fFiles;
    QTemporaryDir fCache;
    QByteArray fOldCache;
};
