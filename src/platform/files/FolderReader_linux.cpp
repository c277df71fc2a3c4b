#include "platform/files/FolderReader.h"

#include "platform/strings/TextFromBytes.h"

#include <QFile>
#include <QtDebug>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// A folder of a few hundred entries in one call; small enough for any thread's stack.
constexpr size_t kBlockBytes = 32 * 1024;

bool isDotOrDotDot(const char* name, size_t length)
{
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

bool isAppleDouble(const char* name, size_t length)
{
    return length >= 2 && name[0] == '.' && name[1] == '_';
}

// Room for needed items at once, growing twofold at least so a large folder's room is not copied
// once per block.
template <typename Room>
void reserveFor(Room& room, size_t needed)
{
    if (size_t(room.capacity()) < needed)
        room.reserve(std::max(needed, size_t(room.capacity()) * 2));
}

} // namespace

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    if (this != &other) {
        if (_fd >= 0)
            ::close(_fd);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (_fd >= 0)
        ::close(_fd);
}

void FolderEntries::readName(QByteArrayView fileSystemName, QString& into)
{
    const auto ascii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; };
    if (!std::all_of(fileSystemName.begin(), fileSystemName.end(), ascii)) {
        into = TextFromBytes::fromUtf8(fileSystemName);
        return;
    }
    // Widened in place, in room the text already has.
    into.resize(fileSystemName.size());
    QChar* out = into.data();
    for (qsizetype i = 0; i < fileSystemName.size(); ++i)
        out[i] = QLatin1Char(fileSystemName[i]);
}

void FolderEntries::append(QByteArrayView fileSystemName)
{
    entries.push_back({quint32(names.size()), quint32(fileSystemName.size()), Unknown});
    names.append(fileSystemName.data(), fileSystemName.size());
    names.append('\0');
}

void FolderEntries::clear()
{
    names.resize(0);
    entries.clear();
    fromFallback = false;
}

FolderReader::FolderReader(const QString& path, FolderEntries& into, FolderNames names)
    : _path(path), _into(into), _names(names)
{
    _into.clear();
    _folder = OpenFolder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (_folder.fd() < 0) {
        _error = errno;
        _done = true;
    }
}

FolderReader::~FolderReader()
{
    if (_skipped > 0)
        qWarning("Left out %d names that are not valid UTF-8 in %s", _skipped, qPrintable(_path));
}

void FolderReader::readUntil(qsizetype count)
{
    while (!_done && qsizetype(_into.entries.size()) < count)
        readBlock();
}

bool FolderReader::readBlock()
{
    if (_done)
        return false;
    alignas(dirent64) char block[kBlockBytes];
    ssize_t read;
    do
        read = ::getdents64(_folder.fd(), block, sizeof block);
    while (read < 0 && errno == EINTR);
    if (read <= 0) {
        _error = read < 0 ? errno : 0;
        _done = true;
        return false;
    }
    // No name is longer than its record, and no record shorter than its fixed part.
    reserveFor(_into.names, size_t(_into.names.size() + read));
    reserveFor(_into.entries, _into.entries.size() + size_t(read) / offsetof(dirent64, d_name));
    for (ssize_t offset = 0; offset < read;) {
        const auto* entry = reinterpret_cast<const dirent64*>(block + offset);
        offset += entry->d_reclen;
        if (entry->d_ino == 0)
            continue;
        const char* raw = entry->d_name;
        const size_t room = entry->d_reclen - offsetof(dirent64, d_name);
        const size_t length = ::strnlen(raw, room);
        // The kernel ends every name with a zero byte inside its record; one without is not a
        // name to trust.
        if (length == room || isDotOrDotDot(raw, length))
            continue;
        if (_names == FolderNames::WithoutAppleDouble && isAppleDouble(raw, length))
            continue;
        if (!QByteArrayView(raw, qsizetype(length)).isValidUtf8()) {
            ++_skipped;
            continue;
        }
        // The name's ending zero byte is kept with it.
        _into.entries.push_back({quint32(_into.names.size()), quint32(length), entry->d_type});
        _into.names.append(raw, qsizetype(length + 1));
    }
    return true;
}
