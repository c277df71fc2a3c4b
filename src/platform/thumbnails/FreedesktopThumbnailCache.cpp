#include "platform/thumbnails/FreedesktopThumbnailCache.h"

#include "platform/files/FileStatus.h"
#include "platform/paths/StandardFolders.h"
#include "platform/thumbnails/PngTextChunks.h"
#include "platform/thumbnails/Thumbnailer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct Bucket {
    int size;
    const char* folder;
};

constexpr std::array<Bucket, 4> kBuckets{{
    {128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}}};

constexpr int kPngQuality = 80;

const QByteArray kKeyURI = "Thumb::URI";
const QByteArray kKeyMTime = "Thumb::MTime";
const QByteArray kKeySize = "Thumb::Size";
const QByteArray kKeyImageWidth = "Thumb::Image::Width";
const QByteArray kKeyImageHeight = "Thumb::Image::Height";

// The characters the desktop's URI escaping leaves alone in a path.
bool isUnescaped(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("!$&'()*+,-./:=@_~", c) != nullptr;
}

QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isUnder(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

struct EntryHeader {
    QSize size;
    bool valid = false;  // URI and modification time match the file
    QSize imageSize;     // the whole image's size when the entry records it
};

QByteArray entryBytes(const QString& entryPath)
{
    // Entries are small; a larger file is not one of them.
    constexpr qint64 kMaxEntryBytes = 32 << 20;
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
        return QByteArray();
    return file.readAll();
}

EntryHeader readHeader(const QByteArray& png, const QByteArray& uri, qint64 modified)
{
    EntryHeader header;
    header.size = pngSize(png);
    if (!header.size.isValid())
        return header;
    const QHash<QByteArray, QByteArray> texts = readTextChunks(png);
    bool ok = false;
    const qint64 stamped = texts.value(kKeyMTime).toLongLong(&ok);
    header.valid = ok && stamped == modified && texts.value(kKeyURI) == uri;
    const int width = texts.value(kKeyImageWidth).toInt();
    const int height = texts.value(kKeyImageHeight).toInt();
    if (width > 0 && height > 0)
        header.imageSize = QSize(width, height);
    return header;
}

// An entry serves a box when fitting it only shrinks it, or when it is the whole image.
bool servesBox(const EntryHeader& header, QSize box)
{
    return header.size.width() >= box.width() || header.size.height() >= box.height()
        || header.imageSize == header.size;
}

bool makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    // Thumbnails reveal what the user looks at: the folders are the owner's alone.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || QFileInfo(path).isDir();
}

// The pixels without the texts the decoder kept from the source (a PNG's own chunks, which Qt's
// writer would copy): a source that is itself a thumbnail would give the entry a second, stale
// Thumb::MTime. The copy shares the pixels.
QImage withoutTexts(const QImage& image)
{
    if (image.textKeys().isEmpty())
        return image;
    QImage bare(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    bare.setColorTable(image.colorTable());
    return bare;
}

QByteArray encodedEntry(const QImage& thumbnail, const QList<QPair<QByteArray, QByteArray>>& texts)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: a 200-pixel entry encodes about 3.5 times faster than at the default
    // level for some 20% more bytes, and entries are written on the render path.
    writer.setQuality(kPngQuality);
    if (!writer.write(withoutTexts(thumbnail)))
        return QByteArray();
    return withTextChunks(png, texts);
}

// Written beside the entry and renamed over it, so no reader sees half a file.
bool writeAtomically(const QString& entryPath, const QByteArray& data)
{
    const QFileInfo entry(entryPath);
    QTemporaryFile file(entry.absolutePath() + QStringLiteral("/.vosk-") + entry.completeBaseName()
                        + QStringLiteral("-XXXXXX"));
    if (!file.open())
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size() || !file.flush())
        return false;
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(entryPath).constData())
        != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

} // namespace

QString FreedesktopThumbnailCache::cacheFolder()
{
    return StandardFolders::caches() + QStringLiteral("/thumbnails");
}

QByteArray FreedesktopThumbnailCache::uriForPath(const QString& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray uri = "file://";
    for (const char byte : QFile::encodeName(absolutePath(path))) {
        const auto c = static_cast<unsigned char>(byte);
        if (isUnescaped(c)) {
            uri.append(char(c));
            continue;
        }
        uri.append('%');
        uri.append(kHex[c >> 4]);
        uri.append(kHex[c & 0xf]);
    }
    return uri;
}

QString FreedesktopThumbnailCache::entryName(const QString& path)
{
    const QByteArray md5 = QCryptographicHash::hash(uriForPath(path), QCryptographicHash::Md5);
    return QString::fromLatin1(md5.toHex()) + QStringLiteral(".png");
}

int FreedesktopThumbnailCache::bucketSizeForBox(QSize box)
{
    if (box.width() <= 0 || box.height() <= 0)
        return 0;
    const int longest = std::max(box.width(), box.height());
    for (const Bucket& bucket : kBuckets) {
        if (longest <= bucket.size)
            return bucket.size;
    }
    return 0;
}

QString FreedesktopThumbnailCache::bucketFolderName(int bucketSize)
{
    for (const Bucket& bucket : kBuckets) {
        if (bucket.size == bucketSize)
            return QString::fromLatin1(bucket.folder);
    }
    return QString();
}

QString FreedesktopThumbnailCache::entryPath(const QString& path, int bucketSize)
{
    const QString folder = bucketFolderName(bucketSize);
    if (folder.isEmpty())
        return QString();
    return cacheFolder() + QLatin1Char('/') + folder + QLatin1Char('/') + entryName(path);
}

bool FreedesktopThumbnailCache::isInsideCache(const QString& path)
{
    const QString cache = cacheFolder();
    if (isUnder(absolutePath(path), cache))
        return true;
    // Through links too: the cache may be reached by another name.
    const QString canonicalCache = QFileInfo(cache).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return isUnder(canonicalPath, canonicalCache);
}

qint64 FreedesktopThumbnailCache::modifiedSeconds(const QString& path)
{
    // The kernel's count itself: QDateTime would go through the local time zone, for a UTC count.
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::Followed);
    return status ? status->modified.seconds : -1;
}

QImage FreedesktopThumbnailCache::lookup(const QString& path, QSize box)
{
    const int smallest = bucketSizeForBox(box);
    if (smallest == 0 || isInsideCache(path))
        return QImage();
    const qint64 modified = modifiedSeconds(path);
    if (modified < 0)
        return QImage();
    const QByteArray uri = uriForPath(path);
    for (const Bucket& bucket : kBuckets) {
        if (bucket.size < smallest)
            continue;
        const QByteArray png = entryBytes(entryPath(path, bucket.size));
        const EntryHeader header = readHeader(png, uri, modified);
        if (!header.valid || !servesBox(header, box))
            continue;
        QImage image = QImage::fromData(png, "png");
        if (image.isNull())
            continue;
        const QSize fitted = Thumbnailer::fittedSize(image.size(), box);
        if (fitted != image.size())
            image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return QImage();
}

bool FreedesktopThumbnailCache::store(const QString& path, const QImage& thumbnail, QSize originalSize,
                                      qint64 expectedModified)
{
    const int bucket = bucketSizeForBox(thumbnail.size());
    if (thumbnail.isNull() || bucket == 0 || isInsideCache(path))
        return false;
    const QFileInfo info(path);
    const qint64 modified = modifiedSeconds(path);
    if (modified < 0 || !info.isFile() || (expectedModified >= 0 && modified != expectedModified))
        return false;

    const QString target = entryPath(path, bucket);
    const QByteArray uri = uriForPath(path);
    const EntryHeader header = readHeader(entryBytes(target), uri, modified);
    if (header.valid && std::max(header.size.width(), header.size.height())
                            >= std::max(thumbnail.width(), thumbnail.height()))
        return false;

    QList<QPair<QByteArray, QByteArray>> texts{
        {kKeyURI, uri},
        {kKeyMTime, QByteArray::number(modified)},
        {kKeySize, QByteArray::number(info.size())},
    };
    if (originalSize.isValid()) {
        texts.append({kKeyImageWidth, QByteArray::number(originalSize.width())});
        texts.append({kKeyImageHeight, QByteArray::number(originalSize.height())});
    }
    const QByteArray data = encodedEntry(thumbnail, texts);
    if (data.isEmpty())
        return false;
    if (!QDir().mkpath(StandardFolders::caches()) || !makeFolder(cacheFolder())
        || !makeFolder(QFileInfo(target).absolutePath()))
        return false;
    return writeAtomically(target, data);
}
