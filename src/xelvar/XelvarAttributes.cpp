// The attribute store: one metadata value of one file as binary property lists in extended
// attributes. No state and no locks; the three attributes of one write are three system calls.

#include "xelvar/Xelvar.h"

#include "xelvar/XelvarBackup.h"
#include "xelvar/XelvarState.h"
#include "xelvar/XelvarUndo.h"

#include "platform/plist/PropertyList.h"
#include "platform/xattr/ExtendedAttributes.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>

using XelvarState::kSpotlightPrefix;
using XelvarState::kXelvarPrefix;
using XelvarState::kXelvarTimePrefix;

namespace {


const QString kTooBigText = QStringLiteral(
    "Meta data is too big - size as binary plist must be less than (perhaps 4k?) some number of bytes");

// Removing what is not there leaves the file as asked, so it is no failure.
int removeAttribute(const QString& path, const QString& name)
{
    const int err = ExtendedAttributes::remove(path, name);
    return err == ENODATA ? 0 : err;
}

} // namespace

XelvarError XelvarError::parameterError()
{
    return make(kXelvarErrorDomain, kXelvarParameterError, QStringLiteral("Xelvar parameter error"));
}

// The errno value itself becomes the error code, so a caller can still tell a full attribute space
// (ENOSPC, E2BIG) from other failures without parsing the text.
XelvarError XelvarError::posixError(int errnoValue)
{
    return make(kXelvarPOSIXErrorDomain, errnoValue, Xelvar::errnoString(errnoValue));
}

QString Xelvar::xelvarKey(const QString& key)
{
    return kXelvarPrefix + key;
}

QString Xelvar::xelvarTimeKey(const QString& key)
{
    return kXelvarTimePrefix + key;
}

QString Xelvar::spotlightKey(const QString& key)
{
    return kSpotlightPrefix + key;
}

QString Xelvar::errnoString(int errnoValue)
{
    char buffer[1024] = {0};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    // The system text goes in last, so a percent sign in it cannot be mistaken for a placeholder.
    // Error 2, for example, gives "errno error: 2, " followed by the system's text for a missing
    // file.
    return QStringLiteral("errno error: %1, %2").arg(errnoValue).arg(QString::fromLocal8Bit(text));
}

// The single write that every setter here ends in. An empty result means success; every failure
// returns before the backup request at the end, so only a completed write or removal queues one.
XelvarResult Xelvar::setXAttr(const QVariant& value, const QString& key, const QString& path)
{
    if (path.isEmpty() || key.isEmpty())
        return XelvarError::parameterError();

    int err = 0;
    if (!value.isValid()) {
        err = removeAttribute(path, key);
    } else {
        const QByteArray data = PropertyList::encode(value, PropertyList::Format::Binary);
        // Empty data is taken as a failed encoding. It must not reach the file, because getXAttr()
        // reads a zero-length attribute as no value and the loss would go unnoticed.
        if (data.isEmpty())
            return XelvarError::make(kXelvarErrorDomain, kXelvarSerialiseError,
                                     QStringLiteral("value cannot be written as a property list"));
        // The limit counts the encoded property list, not the text in it: 4096 bytes pass, 4097
        // are refused. getXAttr() applies the same limit, so a value accepted here is not rejected
        // for its size when read back.
        if (data.size() > kMaxDataSize)
            return XelvarError::make(kXelvarErrorDomain, kXelvarTooBigError, kTooBigText);
        err = ExtendedAttributes::set(path, key, data);
    }
    if (err != 0)
        return XelvarError::posixError(err);

    // Removals come through here too. The test looks for the user-tags key anywhere in the name,
    // so one setXAttrMetaData() call for the tags asks up to three times; requests for the same
    // path are merged by the backup side.
    if (XelvarBackup::attributeKeyMeansAutomaticBackup(key))
        XelvarBackup::backupMetadata(path);
    return std::nullopt;
}

// The error is set on failure and cleared only when a value was decoded. A missing or empty
// attribute leaves it as it was, so a caller that wants to tell "none" from "failed" must pass in
// an error that is empty.
QVariant Xelvar::getXAttr(const QString& key, const QString& path, XelvarResult* error)
{
    if (path.isEmpty() || key.isEmpty()) {
        if (error)
            *error = XelvarError::parameterError();
        return {};
    }
    const ExtendedAttributes::ReadResult read = ExtendedAttributes::get(path, key);
    if (!read.ok()) {
        if (read.error == ENODATA || read.error == EINVAL)
            return {};
        if (error)
            *error = XelvarError::posixError(read.error);
        return {};
    }
    // Values are read into a buffer of kMaxDataSize bytes by every program that shares them.
    if (read.value.size() > kMaxDataSize) {
        // ERANGE is also what getxattr reports when the caller's buffer is too small, so an
        // oversized value looks the same as it would to a program reading into a fixed buffer.
        if (error)
            *error = XelvarError::posixError(ERANGE);
        return {};
    }
    if (read.value.isEmpty())
        return {};
    PropertyList::DecodeResult decoded = PropertyList::decodeAttributeValue(read.value);
    if (!decoded.ok()) {
        if (error)
            *error = XelvarError::make(kXelvarErrorDomain, kXelvarSerialiseError, decoded.error);
        return {};
    }
    if (error)
        error->reset();
    return decoded.value;
}

// For an invalid value the attribute is removed but the time is still written, so the stamp then
// records when the value was cleared.
XelvarResult Xelvar::setXAttrNoSpotlightMirror(const QVariant& value, const QString& xvKey, const QString& path)
{
    if (path.isEmpty() || xvKey.isEmpty())
        return XelvarError::parameterError();
    // Must be made before the first write: putBack() is to return both attributes to the state
    // they had at this point.
    const XelvarUndo undo(path, {xelvarKey(xvKey), xelvarTimeKey(xvKey)});
    XelvarResult result = setXAttr(value, xelvarKey(xvKey), path);
    // A result holds something only on failure, so !result means "no error so far" and the first
    // error skips the remaining writes.
    if (!result)
        result = setXAttr(QDateTime::currentDateTimeUtc(), xelvarTimeKey(xvKey), path);
    if (result)
        undo.putBack();
    return result;
}

XelvarResult Xelvar::setXAttrMetaData(const QVariant& value, const QString& metaDataKey, const QString& path)
{
    if (path.isEmpty() || metaDataKey.isEmpty())
        return XelvarError::parameterError();
    // A value that does not fit (the file system keeps a few KB of attributes per file) must not
    // leave the copy that searches read different from the value the tag editor reads.
    const XelvarUndo undo(path, {xelvarKey(metaDataKey), xelvarTimeKey(metaDataKey), spotlightKey(metaDataKey)});
    // The index copy comes last, so searches do not see a new value before the library's own value
    // and its time are stored. The list given to the undo must name every attribute written below,
    // or a failure would leave the one not named changed.
    XelvarResult result = setXAttr(value, xelvarKey(metaDataKey), path);
    if (!result)
        result = setXAttr(QDateTime::currentDateTimeUtc(), xelvarTimeKey(metaDataKey), path);
    if (!result)
        result = setXAttr(value, spotlightKey(metaDataKey), path);
    if (result)
        undo.putBack();
    return result;
}

// Only the copy is consulted, so a value stored with setXAttrNoSpotlightMirror() alone is not
// found here.
QVariant Xelvar::getXAttrMetaData(const QString& key, const QString& path, XelvarResult* error)
{
    return getXAttr(spotlightKey(key), path, error);
}

// An invalid value fails the type test as well, so unlike setXAttrMetaData() this cannot be used
// to remove the attribute. An empty array passes and is stored as such.
XelvarResult Xelvar::setNSArrayMetaData(const QVariant& value, const QString& metaDataKey, const QString& path)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return XelvarError::parameterError();
    return setXAttrMetaData(value, metaDataKey, path);
}

QVariant Xelvar::getNSArrayMetaData(const QString& key, const QString& path, XelvarResult* error)
{
    QVariant value = getXAttrMetaData(key, path, error);
    // By now the read has already filled or cleared the error. A stored text or number therefore
    // comes back as invalid with no error, the same as a missing array.
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    return value;
}

// The type is not checked despite the name: any value a property list can hold is stored, and an
// invalid one removes the value and its copy.
XelvarResult Xelvar::setString(const QVariant& value, const QString& keyName, const QString& path)
{
    return setXAttrMetaData(value, keyName, path);
}

// Returns whatever type is stored, so the caller has to check that it is text.
QVariant Xelvar::getString(const QString& key, const QString& path, XelvarResult* error)
{
    return getXAttrMetaData(key, path, error);
}

// A QStringList can hold nothing but strings and passes unexamined; a QVariantList is checked
// element by element, so a list of "a" and 3 fails. Anything else, an invalid value included, is
// refused.
bool Xelvar::validateAsArrayOfStrings(const QVariant& object)
{
    if (object.typeId() == QMetaType::QStringList)
        return true;
    if (object.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = object.toList();
    return std::all_of(list.begin(), list.end(),
                       [](const QVariant& element) { return element.typeId() == QMetaType::QString; });
}
