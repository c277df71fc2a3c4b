#include "engines/ZBDirectoryListing.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

void ZBDirectoryEntries::readName(const Entry& entry, QString& into) const
{
    const char* bytes = name(entry);
    const auto ascii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; };
    if (!std::all_of(bytes, bytes + entry.size, ascii)) {
        into = QString::fromUtf8(bytes, qsizetype(entry.size));
        return;
    }
    into.resize(qsizetype(entry.size));
    QChar* out = into.data();
    for (quint32 i = 0; i < entry.size; ++i)
        out[i] = QLatin1Char(bytes[i]);
}

void ZBDirectoryEntries::clear()
{
    // Emptied, not freed: a caller reusing the room keeps it.
    names.resize(0);
    entries.clear();
    fromFallback = false;
}

void ZBDirectoryListing::entriesAtPath(const QString& path, ZBDirectoryEntries& into, ZBOpenFolder* folder)
{
    into.clear();
    if (folder)
        *folder = ZBOpenFolder();
    // name ends in a zero byte, kept with it.
    const auto keep = [&into](const char* name, size_t length, uint8_t type) {
        into.entries.push_back({quint32(into.names.size()), quint32(length), type});
        into.names.append(name, qsizetype(length + 1));
    };
    const auto fallback = [&] {
        into.clear();
        into.fromFallback = true;
        for (const QString& name : fallbackListing(path)) {
            const QByteArray bytes = QFile::encodeName(name);
            keep(bytes.constData(), size_t(bytes.size()), 0);
        }
    };
    ZBOpenFolder open(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int fd = open.fd();
    if (fd < 0)
        return fallback();
    alignas(dirent64) char block[kBlockBytes];
    bool first = true;
    for (;;) {
        const ssize_t read = ::getdents64(fd, block, sizeof block);
        if (read <= 0) {
            if (first)
                return fallback();
            break;
        }
        first = false;
        // Room for the block's names at once (they take less than their records), growing
        // twofold at least so a large folder's names are not copied once per block.
        const qsizetype needed = into.names.size() + qsizetype(read);
        if (into.names.capacity() < needed)
            into.names.reserve(std::max(needed, 2 * into.names.capacity()));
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
            if (length == room)
                continue;
            if ((length == 1 && raw[0] == '.') || (length == 2 && raw[0] == '.' && raw[1] == '.')
                || (length >= 2 && raw[0] == '.' && raw[1] == '_'))
                continue;
            // File names are UTF-8 here: a name that is not valid UTF-8 would not come back to the
            // same bytes from its text.
            if (!QByteArrayView(raw, qsizetype(length)).isValidUtf8())
                continue;
            keep(raw, length, entry->d_type);
        }
    }
    if (folder)
        *folder = std::move(open);
}

QStringList ZBDirectoryListing::directoryContentsAtPath(const QString& path, QList<uint8_t>* types,
                                                        ZBOpenFolder* folder)
{
    if (types)
        types->clear();
    ZBDirectoryEntries listing;
    entriesAtPath(path, listing, folder);
    QStringList names;
    names.reserve(qsizetype(listing.entries.size()));
    for (const ZBDirectoryEntries::Entry& entry : listing.entries)
        names.append(QString::fromUtf8(listing.name(entry), qsizetype(entry.size)));
    if (types && !listing.fromFallback) {
        types->reserve(qsizetype(listing.entries.size()));
        for (const ZBDirectoryEntries::Entry& entry : listing.entries)
            types->append(entry.type);
    }
    return names;
}
