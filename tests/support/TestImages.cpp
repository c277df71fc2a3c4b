/*
 * Makes test pictures in several ways: a PNG assembled from its chunks, HEIF and AVIF files made
 * by an external encoder, an orientation tag spliced into an existing JPEG, and images painted
 * with Qt. The chunk helpers serve only the hand-made PNG, whose rows are compressed one at a time
 * so that huge sizes need little memory. Functions that write files report failure to the caller,
 * by false or by a message.
 */
#include "support/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace VoskTest {

namespace {

void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The length counts the data alone, while the checksum covers the type and the data. An IEND chunk
// therefore has length 0 but still a checksum over its four letters. The type must have at least
// four characters.
QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    appendBigEndian(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    appendBigEndian(out, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return out;
}

} // namespace

bool writeBlankPng(const QString& path, QSize size)
{
    QByteArray header;
    appendBigEndian(header, quint32(size.width()));
    appendBigEndian(header, quint32(size.height()));
    header.append(char(8));  // bits per channel
    header.append(char(2));  // RGB
    header.append(3, '\0');  // deflate, adaptive filters, no interlace

    // Each row: a filter byte, then zeros.
    const qsizetype rowBytes = 1 + qsizetype(size.width()) * 3;
    // One row of zeros is fed again for each line, so the uncompressed picture is never held
    // whole: at 4000 by 3000 it is a single row of 12001 bytes.
    const std::vector<Bytef> row(size_t(rowBytes), 0);
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK)
        return false;
    QByteArray compressed;
    std::vector<Bytef> out(1 << 16);
    // Runs once more than there are rows; the extra round gives no input and only finishes the
    // stream.
    for (int y = 0; y <= size.height(); ++y) {
        const bool last = y == size.height();
        // The cast is needed because zlib's input pointer may be declared non-const; deflate only
        // reads from it.
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : uInt(rowBytes);
        int status = Z_OK;
        // A full output buffer may mean that more is waiting, so the same row goes round again
        // until space is left over. The last round must also reach the stream's end, or the
        // compressed data would be cut short.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", QByteArray());
    return file.write(png) == png.size();
}

// Returns an empty string on success and otherwise a message for the test to show. The target's
// ending chooses the format: ".avif" adds a switch, any other name uses the encoder's default.
QString encodeHeif(const QString& source, const QString& target, int thumbnailSide)
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), target};
    if (target.endsWith(QLatin1String(".avif")))
        arguments.prepend(QStringLiteral("--avif"));
    // Zero or less leaves the option out, so no thumbnail is asked for.
    if (thumbnailSide > 0)
        arguments += {QStringLiteral("-t"), QString::number(thumbnailSide)};
    arguments.append(source);
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), arguments);
    if (!encoder.waitForStarted())
        return QStringLiteral("heif-enc cannot be started (package libheif-examples, installed by make deps)");
    // Waits without a time limit, since encoding a large picture can outlast the default wait.
    encoder.waitForFinished(-1);
    // A normal end with code 0 is not taken as enough: the target must exist as well.
    if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0 || !QFile::exists(target))
        return QStringLiteral("heif-enc failed: %1").arg(QString::fromLocal8Bit(encoder.readAllStandardError()));
    return QString();
}

bool setJpegOrientation(const QString& path, int orientation)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray jpeg = file.readAll();
    file.close();
    // A JPEG starts with these two bytes; other content is turned away before anything is written.
    if (!jpeg.startsWith("\xff\xd8"))
        return false;
    // Little-endian TIFF: header, one IFD of one entry (Orientation, SHORT, 1 value), no next IFD.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                              // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);            // tag 0x0112, SHORT, count 1
    // The value field is four bytes wide, but a little-endian SHORT sits in its first two, so the
    // orientation is the first byte and the rest is padding.
    tiff += QByteArray(1, char(orientation)) + QByteArray(3, '\0'); // value, padded
    tiff += QByteArray(4, '\0');                                  // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // The segment's length is big-endian, unlike the TIFF inside it, and counts its own two bytes
    // but not the marker. The payload is 6 + 26 = 32 bytes, so 00 22 is written, which is 34.
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xff));
    segment += payload;
    // Goes right behind the two start bytes, ahead of the file's other segments.
    jpeg.insert(2, segment);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(jpeg) == jpeg.size();
}

QByteArray solidPngBytes(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Paints a sky, a disc and three rows of hills whose shapes and colours depend only on the number,
// so a number gives the same picture in each run. The random draws are taken in a fixed order, and
// adding or moving one changes all that follow it.
QImage landscapePhoto(int number)
{
    QRandomGenerator random(quint32(number) * 7919u + 17u);
    // Numbers 3, 8, 13 and so on are upright, so a series holds both shapes.
    const bool portrait = number % 5 == 3;
    QImage image(portrait ? QSize(600, 800) : QSize(800, 600), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const int hue = int(random.bounded(360));
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0.0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1.0, QColor::fromHsv((hue + 40) % 360, 60, 255));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 200, 255));
    painter.drawEllipse(QPointF(random.bounded(image.width()), image.height() * 0.25), 50, 50);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills(QPointF(0, image.height()));
        // Each layer starts lower and is darker, and is painted over the one before: in a picture
        // 600 high the bases are 330, 402 and 474, and each point rises up to 59 pixels above its
        // base.
        const double base = image.height() * (0.55 + 0.12 * layer);
        // The outline starts and ends at the bottom corners, so filling it closes along the lower
        // edge. Both widths are multiples of 40, so the last step lands exactly on the right edge.
        for (int x = 0; x <= image.width(); x += 40)
            hills.lineTo(x, base - random.bounded(60));
        hills.lineTo(image.width(), image.height());
        painter.setBrush(QColor::fromHsv((hue + 90 + 20 * layer) % 360, 160, 180 - 45 * layer));
        painter.drawPath(hills);
    }
    return image;
}

} // namespace VoskTest
