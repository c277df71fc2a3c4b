#include "engines/ZBDirectoryListing.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = 30000;

QStringList fallbackListing(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Unsorted);
    names.removeIf([](const QString& name) { return name.startsWith(u"._"); });
    return names;
}

// The name as text, or null when its bytes are not valid in the file-name encoding (UTF-8: only
// valid UTF-8 comes back to the same bytes).
QString nameOf(const char* bytes, size_t length)
{
    const QByteArrayView raw(bytes, qsizetype(length));
    if (!raw.isValidUtf8())
        return QString();
    return QString::fromUtf8(raw);
}

} // namespace

ZBOpenFolder& ZBOpenFolder::operator=(ZBOpenFolder&& other) noexcept
{
    if (this != &other) {
        if (_fd >= 0)
            ::close(_fd);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

ZBOpenFolder::~ZBOpenFolder()
{
    if (_fd >= 0)
        ::close(_fd);
}

QStringList ZBDirectoryListing::directoryContentsAtPath(const QString& path, QList<uint8_t>* types,
                                                        ZBOpenFolder* folder)
{
    if (types)
        types->clear();
    if (folder)
        *folder = ZBOpenFolder();
    ZBOpenFolder open(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int fd = open.fd();
    if (fd < 0)
        return fallbackListing(path);
    QStringList names;
    QList<uint8_t> entryTypes;
    alignas(dirent64) char block[kBlockBytes];
    bool first = true;
    for (;;) {
        const ssize_t read = ::getdents64(fd, block, sizeof block);
        if (read <= 0) {
            if (first)
                return fallbackListing(path);
            break;
        }
        first = false;
        for (ssize_t offset = 0; offset < read;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + offset);
            offset += entry->d_reclen;
            if (entry->d_ino == 0)
                continue;
            const char* raw = entry->d_name;
            const size_t length = ::strnlen(raw, entry->d_reclen - offsetof(dirent64, d_name));
            if ((length == 1 && raw[0] == '.') || (length == 2 && raw[0] == '.' && raw[1] == '.')
                || (length >= 2 && raw[0] == '.' && raw[1] == '_'))
                continue;
            const QString name = nameOf(raw, length);
            if (name.isNull())
                continue;
            names.append(name);
            entryTypes.append(entry->d_type);
        }
    }
    if (types)
        *types = std::move(entryTypes);
    if (folder)
        *folder = std::move(open);
    return names;
}
