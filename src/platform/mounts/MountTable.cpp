/*
 * Turns the kernel's mountinfo text into a list of mounts and finds which mount holds a path.
 * current() reads the file, hands it to parse(), and uses mountForPath() to see whether the root
 * is covered, adding an implicit root entry if not. The file's path is the one piece of shared
 * state, guarded by a mutex.
 */
#include "platform/mounts/MountTable.h"

#include <QFile>

#include <mutex>

#include <sys/vfs.h>

namespace {

std::mutex sPathLock;
QString sMountInfoPath;   // empty: the kernel's own table

// mountinfo escapes blank, tab, newline and backslash as "\ooo" octal.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // An escape needs three octal digits after the backslash: "\040" is 32, a blank. Anything
        // else, including a backslash too near the end, is kept as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // Decoded after the bytes are restored, so a multi-byte character is seen whole.
    return QFile::decodeName(out);
}

bool isAtOrBelow(const QString& path, const QString& mountPoint)
{
    // The root already ends in the slash that the general test looks for after the mount point, so
    // "/mnt" would fail that test.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The slash keeps "/mnt" from covering "/mntx". Equal strings are settled first, so a path
    // that passes startsWith is longer and the index is in range.
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

// The names mountinfo gives the file systems a root is commonly on, by statfs's magic number.
QString fileSystemName(quint32 magic)
{
    static const struct {
        quint32 magic;
        const char* name;
    } kNames[] = {
        {0xEF53, "ext4"},     {0x9123683E, "btrfs"},   {0x58465342, "xfs"},      {0x01021994, "tmpfs"},
        {0x794C7630, "overlay"}, {0x858458F6, "ramfs"}, {0x73717368, "squashfs"}, {0x2FC12FC1, "zfs"},
        {0x6969, "nfs"},      {0x65735546, "fuse"},    {0x01021997, "9p"},
    };
    for (const auto& known : kNames) {
        if (magic == known.magic)
            return QString::fromLatin1(known.name);
    }
    return QStringLiteral("unknown");
}

} // namespace

namespace MountTable {

MountEntry implicitRootMount()
{
    struct statfs root {};
    // The cast keeps the low 32 bits, so a magic number with its top bit set still matches the
    // table where f_type is signed.
    const QString type = ::statfs("/", &root) == 0 ? fileSystemName(quint32(root.f_type)) : QStringLiteral("unknown");
    return {QStringLiteral("/"), type, QStringLiteral("rootfs")};
}

QList<MountEntry> parse(const QByteArray& mountInfo)
{
    // Fields: id parent major:minor root mountpoint options [optional fields...] - fstype source super
    QList<MountEntry> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // Splitting comes before unescaping, since a blank inside a name is still "\040" here and
        // cannot cut the field in two.
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // Six fixed fields come before the separator. In "25 1 8:1 / /data rw - ext4 /dev/sda1 rw"
        // it is at 6, the type at 7 and the source at 8; each optional field moves them up by one.
        // A missing separator gives -1 and the line is dropped.
        if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.mountPoint = unescapeOctal(fields[4]);
        entry.fsType = unescapeOctal(fields[separator + 1]);
        entry.source = unescapeOctal(fields[separator + 2]);
        if (!entry.mountPoint.startsWith(QLatin1Char('/')) || entry.fsType.isEmpty())
            continue;
        mounts.append(entry);
    }
    return mounts;
}

QList<MountEntry> current()
{
    QFile file(mountInfoPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size: read to the end.
    QList<MountEntry> mounts = parse(file.readAll());
    // Only an entry mounted at "/" itself can cover "/", so mounts such as "/proc" do not count.
    if (mountForPath(mounts, QStringLiteral("/")).mountPoint.isNull())
        mounts.prepend(implicitRootMount());
    return mounts;
}

MountEntry mountForPath(const QList<MountEntry>& mounts, const QString& path)
{
    MountEntry best;
    for (const MountEntry& entry : mounts) {
        if (!isAtOrBelow(path, entry.mountPoint))
            continue;
        // With "/", "/mnt" and a second "/mnt", the path "/mnt/a" gets the last entry, because >=
        // lets a later one of equal length replace the earlier.
        if (best.mountPoint.isNull() || entry.mountPoint.size() >= best.mountPoint.size())
            best = entry;
    }
    return best;
}

QString mountInfoPath()
{
    std::lock_guard lock(sPathLock);
    return sMountInfoPath.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : sMountInfoPath;
}

void setMountInfoPathForTesting(const QString& path)
{
    std::lock_guard lock(sPathLock);
    sMountInfoPath = path;
}

} // namespace MountTable
