/*
 * Builds folders of JPEGs in up to two stages and reuses them between runs. cameraFolder first
 * makes the plain set and writes the EXIF facts into each file; when previews are wanted, it
 * copies that set and adds a thumbnail to each copy. A stage works on its files in parallel
 * through forEveryFile and is marked done only once all have succeeded, so a failed or interrupted
 * stage is run again at the next call.
 */
#include "CameraFolders.h"

#include "thumbnails/BenchJpegs.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QThreadPool>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// The camera's facts, and its 160 x 120 preview when asked, written into the file.
bool addCameraMetadata(const QString& path, bool preview)
{
    // Exiv2 reports errors by throwing, and an exception must not escape into the pool thread this
    // runs on.
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "Bench Camera Co.";
        exif["Exif.Image.Model"] = "BC-12";
        exif["Exif.Photo.DateTimeOriginal"] = "2023:06:01 12:00:00";
        if (preview) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Fits inside 160 x 120 with the proportions kept: 4000 x 3000 fills it, 4000 x 2000
            // becomes 160 x 80.
            QImage(path).scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), size_t(bytes.size()));
        }
        image->writeMetadata();
        return true;
    } catch (const std::exception& error) {
        std::printf("%s: %s\n", qPrintable(path), error.what());
        return false;
    }
}

// Runs work on every file of files over all cores; false when any failed.
bool forEveryFile(const QStringList& files, const std::function<bool(const QString&)>& work)
{
    std::atomic<bool> ok{true};
    QThreadPool pool;
    for (const QString& file : files)
        pool.start([&, file] {
            if (!work(file))
                ok = false;
        });
    // The tasks hold references to work and ok, so they must end before the return. A failed file
    // does not stop the rest.
    pool.waitForDone();
    return ok;
}

bool markDone(const QString& folder)
{
    // The marker stands beside the folder, as in vosk-bench-camera-500.done, so it is not listed
    // among the photographs.
    return QFile(folder + QStringLiteral(".done")).open(QIODevice::WriteOnly);
}

} // namespace

QString cameraFolder(int count, bool embeddedPreviews)
{
    const QString plain = QDir::temp().filePath(QStringLiteral("vosk-bench-camera-%1").arg(count));
    if (!QFile::exists(plain + QStringLiteral(".done"))) {
        std::printf("making %d camera-like JPEGs in %s (kept for later runs)...\n", count, qPrintable(plain));
        std::fflush(stdout);
        const QStringList files = benchJpegs(plain, count);
        if (!forEveryFile(files, [](const QString& file) { return addCameraMetadata(file, false); }) || !markDone(plain))
            return {};
    }
    if (!embeddedPreviews)
        return plain;
    const QString folder = plain + QStringLiteral("-previews");
    if (!QFile::exists(folder + QStringLiteral(".done"))) {
        std::printf("copying them with embedded previews into %s...\n", qPrintable(folder));
        std::fflush(stdout);
        QDir().mkpath(folder);
        const QStringList files = QDir(plain).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        const bool copied = forEveryFile(files, [&](const QString& name) {
            const QString target = QDir(folder).filePath(name);
            // QFile::copy refuses an existing target, and a stage cut short can leave copies
            // behind.
            QFile::remove(target);
            return QFile::copy(QDir(plain).filePath(name), target) && addCameraMetadata(target, true);
        });
        if (!copied || !markDone(folder))
            return {};
    }
    return folder;
}
