#include "platform/mounts/MountTable.h"

#include <QFile>

#include <mutex>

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
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

bool isAtOrBelow(const QString& path, const QString& mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

} // namespace

namespace MountTable {

QList<MountEntry> parse(const QByteArray& mountInfo)
{
    // Fields: id parent major:minor root mountpoint options [optional fields...] - fstype source super
    QList<MountEntry> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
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
    return parse(file.readAll());
}

MountEntry mountForPath(const QList<MountEntry>& mounts, const QString& path)
{
    MountEntry best;
    for (const MountEntry& entry : mounts) {
        if (!isAtOrBelow(path, entry.mountPoint))
            continue;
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
