#include "platform/mdindex/index/MDImageHeader.h"

#include "platform/imagedecode/HeifDecode.h"

#include <QFile>
#include <QImageReader>

// exiv2 0.27 hands images out in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <mutex>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The XMP toolkit must be set up once before threads use it, and exiv2's warnings about odd
// files would otherwise go to stderr for every such file.
void setUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

void appendUnique(QStringList& list, const std::string& text)
{
    const QString value = QString::fromStdString(text).trimmed();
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

void readWithExiv2(const QString& path, MDImageHeader& header)
{
    setUpExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get())
            return;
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
    } catch (const std::exception&) {
        // A file exiv2 cannot parse has no keywords for us; the reader may still know its size.
        header.keywords.clear();
    }
}

} // namespace

MDImageHeader MDImageHeader::read(const QString& path, const QByteArray& readerFormat)
{
    MDImageHeader header;
    readWithExiv2(path, header);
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
