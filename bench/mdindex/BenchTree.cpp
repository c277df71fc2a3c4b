/*
 * Builds a reproducible tree of small files and images, some carrying metadata attributes, and
 * moves such a tree in and out of the place where a benchmark wants it. placeAt has generate fill
 * the target only when that folder is missing, then renames a kept tree to root, and putBack
 * reverses the rename. Nothing is random: a file's folder, name, contents and attributes follow
 * from its running number, the number of images made so far and the shape.
 */
#include "BenchTree.h"

#include "images/ZBDocPalette.h"
#include "platform/files/ReferenceDate.h"
#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

namespace {

// File 5000 opens folder 50, the first under a new parent, so its path starts p1/f50.
constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerParent = 50;

QByteArray encodedImage(const char* format, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The file closes on return, which flushes it, so its modification time is settled before
    // storedPalette reads it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A palette as the palette pass leaves it: stamped with its file's modification time, so that no
// pass takes it for stale and computes every palette of the tree again while a benchmark runs.
QString storedPalette(const QString& path, int first, int second)
{
    // Qt counts milliseconds from 1970; the division keeps the fraction and the subtraction moves
    // the start to 2001.
    const double modified = QFileInfo(path).lastModified().toMSecsSinceEpoch() / 1000.0 - kCFAbsoluteTimeIntervalSince1970;
    return QStringLiteral("xs.%1.%2.").arg(first).arg(second) + ZBDocPalette::secondsSince2000ToTimeVersionStampString(modified);
}

void setMetadata(const QString& path, const char* attribute, const QVariant& value)
{
    ExtendedAttributes::set(path, u"com.apple.metadata:"_qs + QLatin1String(attribute),
                            PropertyList::encode(value, PropertyList::Format::Binary));
}

} // namespace

namespace BenchTree {

qint64 generate(const QString& root, const Shape& shape)
{
    const QByteArray jpeg = encodedImage("JPEG", 32);
    const QByteArray png = encodedImage("PNG", 24);
    const QStringList words{u"Red"_qs, u"Trip"_qs, u"Beach"_qs, u"Family"_qs, u"Caf\u00e9"_qs, u"Snow"_qs, u"Cat"_qs};
    // Images spread evenly among the files.
    const int imageEvery = shape.images > 0 ? std::max(1, shape.files / shape.images) : 0;
    qint64 made = 0;
    int imagesMade = 0;
    QString folder;
    for (int i = 0; i < shape.files; ++i) {
        if (i % kFilesPerFolder == 0) {
            const int folderIndex = i / kFilesPerFolder;
            folder = QStringLiteral("%1/p%2/f%3").arg(root).arg(folderIndex / kFoldersPerParent).arg(folderIndex);
            QDir().mkpath(folder);
            // The first folder of each parent counts twice because mkpath creates the parent too;
            // root itself is not counted.
            made += folderIndex % kFoldersPerParent == 0 ? 2 : 1;
        }
        // The spacing is rounded down, so the cap matters: 10 files with 4 images gives a step of
        // 2, and file 8 stays a note.
        const bool isImage = imageEvery > 0 && i % imageEvery == 0 && imagesMade < shape.images;
        QString path;
        if (isImage) {
            const bool isJpeg = imagesMade % 2 == 0;
            path = QStringLiteral("%1/IMG_%2.%3").arg(folder).arg(i, 6, 10, QLatin1Char('0')).arg(isJpeg ? "jpg" : "png");
            writeFile(path, isJpeg ? jpeg : png);
            if (shape.taggedEvery > 0 && imagesMade % shape.taggedEvery == 0) {
                // The second word shifts every seven images: image 0 gets Red and Trip, image 7
                // Red and Beach.
                const QStringList tags{words[imagesMade % words.size()], words[(imagesMade / 7 + 1) % words.size()]};
                setMetadata(path, "kMDItemXVUserTags", tags);
            }
            // What the browser adds as it is used: ratings on some images, a palette on every one.
            const bool rated = shape.richEvery > 0 ? imagesMade % shape.richEvery == 0 : shape.rich && imagesMade % 4 == 0;
            // A positive richEvery overrides rich, and ratings and palettes then fall on the same
            // images.
            const bool painted = shape.richEvery > 0 ? rated : shape.rich;
            if (rated)
                setMetadata(path, "kMDItemStarRating", imagesMade % 5 + 1);
            if (painted)
                setMetadata(path, "kNembicPalette", storedPalette(path, i % 83, i * 7 % 83));
            ++imagesMade;
        } else {
            path = QStringLiteral("%1/note_%2.%3").arg(folder).arg(i, 6, 10, QLatin1Char('0')).arg(i % 3 ? "dat" : "log");
            writeFile(path, QByteArray::number(i));
        }
        ++made;
    }
    return made;
}

bool placeAt(const QString& root, const QString& keptTree, const Shape& shape,
             const std::function<void(const QString&)>& afterGenerating)
{
    // A kept tree is generated in its own folder, so afterGenerating sees that path, not root. One
    // that already exists is used as it is, even if the shape has changed since.
    const QString target = keptTree.isEmpty() ? root : keptTree;
    if (!QDir(target).exists()) {
        QDir().mkpath(target);
        generate(target, shape);
        if (afterGenerating)
            afterGenerating(target);
    }
    if (keptTree.isEmpty() || QDir().rename(keptTree, root))
        return true;
    std::fprintf(stderr, "cannot move %s into the benchmark's home (another file system?)\n", qPrintable(keptTree));
    return false;
}

void putBack(const QString& root, const QString& keptTree)
{
    if (!keptTree.isEmpty())
        QDir().rename(root, keptTree);
}

} // namespace BenchTree
