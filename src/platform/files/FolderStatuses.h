#pragma once

// The statuses of many entries of one folder held open, each read by its name as FileStatus::at
// reads one. In this VM a status call costs some 3 us, most of it in the kernel, so a folder of
// thousands of entries spends most of its listing there: a large block's calls are spread over
// the caller and ParallelFor's helpers (still one call per entry); a small one, where waking a
// helper costs more than it saves, is read on the caller alone. Any thread.

#include "platform/files/FileStatus.h"

#include <optional>
#include <span>

class FolderStatuses {
public:
    // Blocks of fewer names are read one by one on the calling thread.
    static constexpr qsizetype kSpreadFrom = 256;

    // into[i] becomes what FileStatus::at(folderFd, names[i], ...) answers: nothing for an entry
    // gone since it was listed or that cannot be examined. into holds as many items as names.
    static void read(int folderFd, std::span<const char* const> names, FileFields fields,
                     std::span<std::optional<FileStatus>> into, FileLinks links = FileLinks::NotFollowed,
                     FileFreshness freshness = FileFreshness::AsStat);
};
