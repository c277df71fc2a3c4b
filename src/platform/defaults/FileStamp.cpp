/*
 * Takes a file's identity, size and modification time, following symbolic links, or gives a stamp
 * with exists false when no status can be had.
 */
#include "platform/defaults/FileStamp.h"

#include "platform/files/FileStatus.h"

FileStamp FileStamp::of(const QString& path)
{
    const std::optional<FileStatus> status = FileStatus::of(path, FileLinks::Followed);
    if (!status)
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = status->device;
    stamp.inode = status->inode;
    stamp.size = status->size;
    stamp.mtimeSeconds = status->modified.seconds;
    stamp.mtimeNanoseconds = status->modified.nanoseconds;
    return stamp;
}
