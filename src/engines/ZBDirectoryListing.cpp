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

void ZBDirectoryEntries::readName(QByteArrayView fileSystemName, QString& into)
{
    const auto ascii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; };
    if (!std::all_of(fileSystemName.begin(), fileSystemName.end(), ascii)) {
        into = QString::fromUtf8(fileSystemName);
        return;
    }
    into.resize(fileSystemName.size());
    QChar* out = into.data();
    for (qsizetype i = 0; i < fileSystemName.size(); ++i)
        out[i] = QLatin1Char(fileSystemName[i]);
}

void ZBDirectoryEntries::clear()
{
    // Emptied, not freed: a caller reusing the room keeps it.
    names.resize(0);
    entries.clear();
    fromFallback = false;
}

ZBDirectoryReader::ZBDirectoryReader(const QString& path, ZBDirectoryEntries& into) : _into(into)
{
    _into.clear();
    _folder = ZBOpenFolder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (_folder.fd() < 0 || !readBlock())
        fallback(path);
}

void ZBDirectoryReader::fallback(const QString& path)
{
    _folder = ZBOpenFolder();
    _into.clear();
    _into.fromFallback = true;
    for (const QString& name : fallbackListing(path)) {
        const QByteArray bytes = QFile::encodeName(name);
        _into.entries.push_back({quint32(_into.names.size()), quint32(bytes.size()), 0});
        _into.names.append(bytes.constData(), bytes.size() + 1);
    }
    _done = true;
}

void ZBDirectoryReader::readUntil(qsizetype count)
{
    while (!_done && qsizetype(_into.entries.size()) < count)
        _done = !readBlock();
}

bool ZBDirectoryReader::readBlock()
{
    alignas(dirent64) char block[kBlockBytes];
    const ssize_t read = ::getdents64(_folder.fd(), block, sizeof block);
    if (read <= 0)
        return false;
    // Room for the block's names at once (they take less than their records), growing twofold at
    // least so a large folder's names are not copied once per block.
    const qsizetype needed = _into.names.size() + qsizetype(read);
    if (_into.names.capacity() < needed)
        _into.names.reserve(std::max(needed, 2 * _into.names.capacity()));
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
        // The name's ending zero byte is kept with it.
        _into.entries.push_back({quint32(_into.names.size()), quint32(length), entry->d_type});
        _into.names.append(raw, qsizetype(length + 1));
    }
    return true;
}

void ZBDirectoryListing::entriesAtPath(const QString& path, ZBDirectoryEntries& into, ZBOpenFolder* folder)
{
    ZBDirectoryReader reader(path, into);
    reader.readAll();
    if (folder)
        *folder = reader.takeFolder();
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
