#include "platform/defaults/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    stamp.size = int64_t(info.st_size);
    stamp.mtimeSeconds = int64_t(info.st_mtim.tv_sec);
    stamp.mtimeNanoseconds = int64_t(info.st_mtim.tv_nsec);
    return stamp;
}
