#include "platform/xattr/ExtendedAttributes.h"

#include "platform/xattr/AttributeNames.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <sys/types.h>
#include <sys/xattr.h>

namespace ExtendedAttributes {

namespace {

// Another process may grow an attribute between the size query and the read (ERANGE). Each retry
// takes the larger of the new size and twice the last buffer, so a value that keeps changing is
// caught up with fast; past the kernel's 64 KiB limit on a value or a name list ERANGE cannot recur.
constexpr int kMaxReadAttempts = 16;
// Most name lists and values (a tag list, a rating) fit in this: the first call then reads them
// without asking the size first, and a file with no attributes costs one call.
constexpr size_t kFirstReadSize = 512;

bool isValidName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QChar(u'\0'));
}

// Calls call(buffer, size) with a buffer large enough for its answer, which it leaves in buffer.
template <typename Call>
void readGrowing(Call call, QByteArray& buffer, int& error)
{
    char first[kFirstReadSize];
    const ssize_t fitted = call(first, sizeof first);
    if (fitted >= 0) {
        buffer = QByteArray(first, fitted);
        error = 0;
        return;
    }
    if (errno != ERANGE) {
        error = errno;
        return;
    }
    qsizetype capacity = qsizetype(kFirstReadSize);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            error = errno;
            return;
        }
        // One spare byte, so that a value that grows by that much still fits at once.
        capacity = std::max<qsizetype>(size + 1, capacity * 2);
        buffer.resize(capacity);
        const ssize_t got = call(buffer.data(), static_cast<size_t>(capacity));
        if (got >= 0) {
            buffer.resize(got);
            error = 0;
            return;
        }
        if (errno != ERANGE) {
            error = errno;
            return;
        }
    }
    error = ERANGE;
}

} // namespace

ReadResult get(const QString& path, const QString& name)
{
    ReadResult result;
    if (!isValidName(name)) {
        result.error = EINVAL;
        return result;
    }
    const QByteArray file = QFile::encodeName(path);
    const QByteArray attribute = systemName(name);
    readGrowing([&](char* data, size_t size) { return ::lgetxattr(file.constData(), attribute.constData(), data, size); },
                result.value, result.error);
    if (!result.ok())
        result.value.clear();
    return result;
}

int set(const QString& path, const QString& name, const QByteArray& value)
{
    if (!isValidName(name))
        return EINVAL;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray attribute = systemName(name);
    // The kernel replaces a value in one step, so a write that does not fit leaves the old one.
    if (::lsetxattr(file.constData(), attribute.constData(), value.constData(), static_cast<size_t>(value.size()), 0) != 0)
        return errno;
    return 0;
}

int remove(const QString& path, const QString& name)
{
    if (!isValidName(name))
        return EINVAL;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray attribute = systemName(name);
    if (::lremovexattr(file.constData(), attribute.constData()) != 0)
        return errno;
    return 0;
}

ListResult list(const QString& path)
{
    ListResult result;
    const QByteArray file = QFile::encodeName(path);
    QByteArray raw;
    readGrowing([&](char* data, size_t size) { return ::llistxattr(file.constData(), data, size); }, raw, result.error);
    if (!result.ok())
        return result;
    result.names = userNamesFromList(raw);
    return result;
}

} // namespace ExtendedAttributes
