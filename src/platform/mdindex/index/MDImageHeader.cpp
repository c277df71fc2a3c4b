#include "platform/mdindex/index/MDImageHeader.h"

#include "platform/exiv2/Exiv2Setup.h"
#include "platform/imagedecode/HeifDecode.h"
#include "platform/strings/TextFromBytes.h"

#include <QFile>
#include <QImageReader>

// exiv2 0.27 hands images out in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

void appendUnique(QStringList& list, const std::string& text)
{
    const QString value = TextFromBytes::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size()))).trimmed();
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

// The EXIF orientation, 1 (as stored) when there is none.
int orientationOf(const Exiv2::Image& image)
{
    const Exiv2::ExifData& exif = image.exifData();
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return orientation != exif.end() && orientation->count() > 0 ? int(orientation->toLong()) : 1;
}

// Orientations 5 to 8 turn the stored image by a quarter: a portrait phone photo is stored wide.
QSize displayed(QSize stored, int exifOrientation)
{
    return exifOrientation >= 5 && exifOrientation <= 8 ? stored.transposed() : stored;
}

// exiv2 reading a file seeks and re-reads it a score of times, each a system call. A file that
// fits in this is read once and handed over in memory; so is a JPEG's head, which holds every
// segment exiv2 reads before the image data (a head cut short makes exiv2 throw, and the file is
// then read as before).
constexpr qsizetype kInMemoryBytes = 256 * 1024;

// The file's first bytes, up to limit, in bytes; whole tells whether that is the entire file.
// The caller keeps bytes from file to file (a thread's room stays with it, its pages resident only
// as far as a file filled them): room of the limit's size taken anew for every image was grown
// into, touched page by page and given back each time.
void readHead(const QByteArray& file, MDEntryAt at, qint64 fileSize, qsizetype limit, QByteArray& bytes, bool* whole)
{
    bytes.resize(0);   // keeps the room
    *whole = false;
    const int fd = at.folder >= 0 ? ::openat(at.folder, at.name, O_RDONLY | O_CLOEXEC) : ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // One byte past the known size, so that the read that brings the whole file says so too.
    const qsizetype want = fileSize >= 0 ? qsizetype(std::min<qint64>(fileSize + 1, limit)) : limit;
    bytes.resize(want);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(want - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *whole = n == 0;
            break;
        }
        got += n;
        if (got == want)
            break;
        // A file reads short at its end: where the size it was stat'ed with says the end is,
        // asking again would only hear so.
        if (got == fileSize) {
            *whole = true;
            break;
        }
    }
    ::close(fd);
    bytes.resize(got);
}

// The stored size of a JPEG whose head holds no segment exiv2 would read for an orientation or
// keywords (no APP1 for EXIF or XMP, no APP13 for IPTC): the size is all exiv2 would find, from
// the same frame header, and parsing it costs a fraction of setting exiv2 up for the file.
// Nothing for anything else, or for a head that ends before the image data.
std::optional<QSize> plainJpegSize(const QByteArray& head)
{
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const qsizetype size = head.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    std::optional<QSize> frame;
    qsizetype at = 2;
    while (at + 1 < size) {
        if (bytes[at] != 0xFF)
            return std::nullopt;
        const uchar marker = bytes[at + 1];
        at += 2;
        if (marker == 0xFF) {   // fill byte before a marker
            --at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;   // no length follows
        if (marker == 0xDA)
            return frame && !frame->isEmpty() ? frame : std::nullopt;
        if (marker == 0xE1 || marker == 0xED || marker == 0xD9 || at + 2 > size)
            return std::nullopt;
        const qsizetype length = bytes[at] << 8 | bytes[at + 1];
        if (length < 2 || at + length > size)
            return std::nullopt;
        // Every start of frame but the Huffman and arithmetic tables (C4, CC) and the reserved C8.
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 7 || frame)
                return std::nullopt;
            frame = QSize(bytes[at + 5] << 8 | bytes[at + 6], bytes[at + 3] << 8 | bytes[at + 4]);
        }
        at += length;
    }
    return std::nullopt;
}

quint32 bigEndian32(const uchar* bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

// The size of a PNG read whole that holds none of the chunks exiv2 takes metadata from (the text
// chunks, which carry EXIF, IPTC and XMP, and eXIf): its header's size is then all exiv2 would
// find. PNG lets those chunks follow the image data, so every chunk up to IEND is looked at.
// Nothing for anything else, a file cut short or a chunk overrunning it.
std::optional<QSize> plainPngSize(const QByteArray& file)
{
    static constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    const qsizetype size = file.size();
    if (size < qsizetype(sizeof kSignature) || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    std::optional<QSize> stored;
    // A chunk is its length, its type, its data and a checksum.
    for (qsizetype at = sizeof kSignature; size - at >= 12;) {
        const quint32 length = bigEndian32(bytes + at);
        const QByteArrayView type(bytes + at + 4, 4);
        if (length > quint64(size - at - 12))
            return std::nullopt;
        const uchar* data = bytes + at + 8;
        if (!stored) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            const quint32 width = bigEndian32(data), height = bigEndian32(data + 4);
            if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
                return std::nullopt;
            stored = QSize(int(width), int(height));
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf") {
            return std::nullopt;
        } else if (type == "IEND") {
            return stored;
        }
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

// False when exiv2 cannot parse what it was given.
bool readMetadata(Exiv2::Image::AutoPtr image, MDImageHeader& header)
{
    try {
        if (!image.get())
            return false;
        image->readMetadata();
        if (image->pixelWidth() > 0 && image->pixelHeight() > 0)
            header.pixelSize = displayed(QSize(image->pixelWidth(), image->pixelHeight()), orientationOf(*image));
        for (const Exiv2::Iptcdatum& datum : image->iptcData()) {
            if (datum.key() == "Iptc.Application2.Keywords")
                appendUnique(header.keywords, datum.toString());
        }
        const Exiv2::XmpData& xmp = image->xmpData();
        const auto subject = xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
        if (subject != xmp.end()) {
            for (long i = 0; i < subject->count(); ++i)
                appendUnique(header.keywords, subject->toString(i));
        }
        return true;
    } catch (const std::exception&) {
        // A file exiv2 cannot parse has no keywords for us; the reader may still know its size.
        header.keywords.clear();
        return false;
    }
}

void readWithExiv2(const QString& path, MDEntryAt at, qint64 fileSize, const QByteArray& format, MDImageHeader& header)
{
    Exiv2Setup::ensureReady();
    const QByteArray file = QFile::encodeName(path);
    bool whole = false;
    thread_local QByteArray head;
    readHead(file, at, fileSize, kInMemoryBytes, head, &whole);
    const bool isJpeg = format == "jpeg" || format == "jpg";
    const std::optional<QSize> plain = isJpeg ? plainJpegSize(head)
                                       : format == "png" && whole ? plainPngSize(head)
                                                                  : std::nullopt;
    if (plain) {
        header.pixelSize = *plain;
        return;
    }
    if (whole || isJpeg) {
        const auto* bytes = reinterpret_cast<const Exiv2::byte*>(head.constData());
        try {
            if (readMetadata(Exiv2::ImageFactory::open(bytes, long(head.size())), header) || whole)
                return;
        } catch (const std::exception&) {
            if (whole)
                return;   // the file holds the same bytes: it would fail alike
        }
    }
    header = MDImageHeader();
    try {
        readMetadata(Exiv2::ImageFactory::open(file.toStdString()), header);
    } catch (const std::exception&) {
    }
}

} // namespace

MDImageHeader MDImageHeader::read(const QString& path, const QByteArray& readerFormat, MDEntryAt at, qint64 fileSize)
{
    MDImageHeader header;
    readWithExiv2(path, at, fileSize, readerFormat, header);
    if (header.pixelSize.isValid())
        return header;
    // HEIF and AVIF photos: neither exiv2 nor the image reader sizes them here.
    if (HeifDecode::isHeifFile(path)) {
        header.pixelSize = HeifDecode::pixelSize(path);
        return header;
    }
    // Naming the format spares the reader from asking every plugin whether it knows the file.
    QImageReader reader(path, readerFormat);
    reader.setAutoTransform(false);
    QSize size = reader.size();
    if (!size.isValid() && !readerFormat.isEmpty()) {
        reader.setFileName(path);
        reader.setFormat(QByteArray());
        size = reader.size();
    }
    header.pixelSize = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
    return header;
}
