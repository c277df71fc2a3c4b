// The mount table (/proc/self/mountinfo; mount points are named by whoever mounts).
// Contract: at most one mount per line; the mount found for a path is one of the mounts and
// lies at or above the path.

#include "FuzzSupport.h"

#include "platform/mounts/MountTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<MountEntry> mounts = MountTable::parse(bytes);
    FUZZ_CHECK(mounts.size() <= bytes.count('\n') + 1, "at most one mount per line");
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/home/user/Pictures/a.jpg"), QStringLiteral("/media/x y")}) {
        const MountEntry found = MountTable::mountForPath(mounts, path);
        if (found.mountPoint.isNull())
            continue;
        const bool isMount = std::any_of(mounts.cbegin(), mounts.cend(), [&](const MountEntry& m) {
            return m.mountPoint == found.mountPoint && m.fsType == found.fsType && m.source == found.source;
        });
        FUZZ_CHECK(isMount, "the mount found is one of the mounts");
        FUZZ_CHECK(found.mountPoint == QStringLiteral("/") || path == found.mountPoint
                       || path.startsWith(found.mountPoint + QLatin1Char('/')),
                   "the mount found lies at or above the path");
    }
    return 0;
}
