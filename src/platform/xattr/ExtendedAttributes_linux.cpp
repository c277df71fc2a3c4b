#include "platform/xattr/ExtendedAttributes.h"

#include "platform/xattr/AttributeNames.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

// Linux 6.13 lists the attributes of a file by folder and name; the C library has no call for it yet.
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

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

// Reads into buffer with a buffer of at least size + 1 bytes, asking the size again whenever the
// answer outgrew it.
template <typename Call>
void readSized(Call call, ssize_t size, QByteArray& buffer, int& error)
{
    qsizetype capacity = qsizetype(kFirstReadSize);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        if (attempt > 0)
            size = call(nullptr, 0);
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
    readSized(call, call(nullptr, 0), buffer, error);
}

// The same for an answer that is nearly always empty (the attributes of a file a walk meets): the
// size is asked first, which the kernel answers for an empty list without making and copying a
// buffer of its own, at the cost of a second call for the rare file that has attributes. Where
// files are not mostly bare (a system that labels every file in the security namespace), that
// second call would be every file's: a thread whose last answer was not empty reads with a buffer
// first, as for any other read, until it meets an empty one again.
template <typename Call>
void readMostlyEmpty(Call call, QByteArray& buffer, int& error)
{
    thread_local bool lastWasEmpty = true;
    if (!lastWasEmpty) {
        readGrowing(call, buffer, error);
        lastWasEmpty = buffer.isEmpty();
        return;
    }
    const ssize_t size = call(nullptr, 0);
    if (size == 0) {
        buffer.clear();
        error = 0;
        return;
    }
    readSized(call, size, buffer, error);
    lastWasEmpty = size < 0;
}

template <typename Call>
ListResult listWith(Call call, bool mostlyEmpty = false)
{
    ListResult result;
    QByteArray raw;
    if (mostlyEmpty)
        readMostlyEmpty(call, raw, result.error);
    else
        readGrowing(call, raw, result.error);
    if (result.ok())
        result.names = userNamesFromList(raw);
    return result;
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
    const QByteArray file = QFile::encodeName(path);
    return listWith([&](char* data, size_t size) { return ::llistxattr(file.constData(), data, size); });
}

ListResult listAt(int folder, const char* name, const QString& path)
{
    // Said once: an older kernel answers every call the same.
    static std::atomic<bool> kernelLacksIt{false};
    if (!kernelLacksIt.load(std::memory_order_relaxed)) {
        ListResult result = listWith([&](char* data, size_t size) {
            return ssize_t(::syscall(SYS_listxattrat, folder, name, AT_SYMLINK_NOFOLLOW, data, size));
        }, true);
        if (result.error != ENOSYS)
            return result;
        kernelLacksIt.store(true, std::memory_order_relaxed);
    }
    return list(path);
}

} // namespace ExtendedAttributes
