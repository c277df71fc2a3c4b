/*
 * Writes a folder of made-up JPEG photos, and from such photos a second folder of copies that
 * carry EXIF data with an embedded thumbnail. Both sets are made on a thread pool, one task a
 * file, and a file already there is kept, so later runs reuse it. Each task works under a partial
 * name and renames at the end, so an interrupted run leaves no half-written photo under a final
 * name. The returned lists name the wanted paths in order, including those whose task failed.
 */
#include "BenchJpegs.h"

#include "platform/exiv2/Exiv2Setup.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>

#include <exiv2/exiv2.hpp>

namespace {

// Gradients, shapes and sensor-like noise: about the entropy of a real photograph, which decides
// how fast a JPEG decodes.
QImage photoLike(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    // The photo's number picks the hues: seed 10 gives 370 % 360 = 10 at the top and 490 % 360 =
    // 130 at the bottom.
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 160, 90));
    painter.fillRect(image.rect(), sky);
    // A generator of the photo's own, so its pixels do not depend on which pool thread draws it or
    // when.
    QRandomGenerator random{quint32(seed)};
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())),
                            random.bounded(50, 600), random.bounded(50, 600));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // From -12 to 11, the same for all three channels. Without the clamp, 250 + 11 = 261
            // would wrap to 5 in qRgb.
            const int noise = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + noise, 255), qBound(0, qGreen(p) + noise, 255),
                           qBound(0, qBlue(p) + noise, 255));
        }
    }
    return image;
}

// The photo at path, given the EXIF thumbnail a camera writes: 160 by 120, JPEG quality 90.
bool addCameraPreview(const QString& path)
{
    QImageReader reader(path);
    reader.setScaledSize(QSize(160, 120));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed read gives a null image, whose save fails too, so this one test covers both.
    if (!reader.read().save(&buffer, "jpg", 90))
        return false;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        // A copy: the changes reach the file only through setExifData and writeMetadata below.
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "Vosk";
        exif["Exif.Image.Model"] = "Bench Camera";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                long(jpeg.size()));
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QStringList benchJpegs(const QString& folder, int count, QSize size)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QDir(folder).filePath(QStringLiteral("photo-%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    QThreadPool pool;
    for (int i = 0; i < count; ++i) {
        // Only the name is checked, so photos of another size need another folder.
        if (QFileInfo::exists(files[i]))
            continue;
        pool.start([path = files[i], i, size] {
            const QString partial = path + QStringLiteral(".part");
            // The format is named because the suffix ".part" does not tell it.
            if (photoLike(i, size).save(partial, "jpg", 90))
                QFile::rename(partial, path);
        });
    }
    pool.waitForDone();
    return files;
}

QStringList benchCameraJpegs(const QString& folder, const QStringList& photos)
{
    Exiv2Setup::ensureReady();
    QDir().mkpath(folder);
    QStringList files;
    for (const QString& photo : photos)
        files << QDir(folder).filePath(QFileInfo(photo).fileName());
    QThreadPool pool;
    for (int i = 0; i < int(photos.size()); ++i) {
        if (QFileInfo::exists(files[i]))
            continue;
        pool.start([photo = photos[i], path = files[i]] {
            const QString partial = path + QStringLiteral(".part.jpg");
            // QFile::copy never overwrites, so a leftover partial file would make it fail.
            QFile::remove(partial);
            if (QFile::copy(photo, partial) && addCameraPreview(partial))
                QFile::rename(partial, path);
        });
    }
    pool.waitForDone();
    return files;
}
