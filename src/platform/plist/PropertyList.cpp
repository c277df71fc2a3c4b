/*
 * Turns QVariant values into property-list bytes and back, and moves those bytes to and from
 * files. Decoding picks its path from the bytes: XML goes to the strict reader, binary to our own
 * reader first and, when that gives nothing, to a frame check and then libplist. Encoding writes
 * binary straight from the value, but XML by way of a libplist node tree. An empty byte array is
 * the sign of a failed encode, and writeFile relies on it.
 */
#include "platform/plist/PropertyList.h"

#include "platform/plist/BinaryPlistCheck.h"
#include "platform/plist/BinaryPlistReader.h"
#include "platform/plist/BinaryPlistWriter.h"
#include "platform/plist/PlistNodes.h"
#include "platform/plist/XmlPlistReader.h"
#include "platform/plist/XmlPlistWriter.h"

#include <QFile>
#include <QSaveFile>

#include <cstdlib>
#include <limits>

namespace PropertyList {

namespace {

// DecodeResult::ok() looks only at whether error is empty, so a failure without a message would
// pass for a success; the stock text prevents that.
DecodeResult failure(const QString& message)
{
    return DecodeResult{QVariant(), message.isEmpty() ? QStringLiteral("unreadable property list") : message};
}

DecodeResult decodeBinary(const QByteArray& bytes, detail::ExpansionBound bound)
{
    // plist_from_bin takes a 32-bit length; the cast below would cut a larger size and only part
    // of the list would be read.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return failure(QStringLiteral("property list too large"));
    const quint64 limit = detail::expansionLimit(bytes.size(), bound);
    if (std::optional<QVariant> value = detail::readBinaryPlist(bytes, limit))
        return DecodeResult{std::move(*value), {}};
    // Unsound, or holding what our reader leaves to libplist: the check says which.
    const QString frameError = detail::checkBinaryFrame(bytes, limit);
    if (!frameError.isEmpty())
        return failure(frameError);
    // libplist 2.2 says nothing about why; a null tree is all it gives on any fault.
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    // The tree is owned before anything can return, so both the failing and the good path free it.
    detail::NodePtr tree(root);
    if (!tree)
        return failure(QStringLiteral("malformed binary property list"));
    QString error;
    QVariant value = detail::variantFromNode(tree.get(), &error);
    if (!value.isValid())
        return failure(error);
    return DecodeResult{value, {}};
}

} // namespace

QByteArray encode(const QVariant& value, Format format, QString* errorOut)
{
    QString error;
    const auto fail = [&] {
        qWarning("PropertyList: cannot encode: %s", qPrintable(error));
        if (errorOut)
            *errorOut = error;
        return QByteArray();
    };
    if (format == Format::Binary) {
        QByteArray bytes = detail::writeBinaryPlist(value, &error);
        return bytes.isEmpty() ? fail() : bytes;
    }
    // The XML writer drops any part of a date below a second, so the tree is built with whole
    // seconds from the start.
    detail::NodePtr tree = detail::nodeFromVariant(value, detail::DatePrecision::WholeSeconds, &error);
    if (!tree)
        return fail();
    QByteArray xml = detail::writeXmlPlist(tree.get(), &error);
    return xml.isEmpty() ? fail() : xml;
}

namespace {

DecodeResult decodeBounded(const QByteArray& bytes, detail::ExpansionBound bound)
{
    if (detail::looksBinary(bytes))
        return decodeBinary(bytes, bound);
    // XML names no object twice: it expands to no more than its own size.
    QString error;
    QVariant value = detail::readXmlPlist(bytes, &error);
    if (!value.isValid())
        return failure(error);
    return DecodeResult{value, {}};
}

} // namespace

DecodeResult decode(const QByteArray& bytes)
{
    return decodeBounded(bytes, detail::ExpansionBound::AnyList);
}

DecodeResult decodeAttributeValue(const QByteArray& bytes)
{
    return decodeBounded(bytes, detail::ExpansionBound::OwnSize);
}

DecodeResult readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // readAll() hands back whatever it got before a fault, so the file's error is checked
    // afterwards; otherwise a short read would be reported as a malformed list.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    DecodeResult result = decode(bytes);
    if (!result.ok())
        result.error = QStringLiteral("%1: %2").arg(path, result.error);
    return result;
}

bool writeFile(const QString& path, const QVariant& value, Format format, QString* error)
{
    // Encoding comes before the file is opened, so a value that cannot be encoded leaves the file
    // at path untouched.
    const QByteArray bytes = encode(value, format);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: value cannot be written as a property list").arg(path);
        return false;
    }
    QSaveFile file(path);
    // The steps stop at the first that fails, a short write included. Without commit() the
    // QSaveFile discards its temporary file and the old contents stay.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace PropertyList
