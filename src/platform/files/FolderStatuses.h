#pragma once

// The statuses of many entries of one folder held open, each read by its name as FileStatus::at
// reads one. A status call costs microseconds, most of them in the kernel, so a folder of
// thousands of entries spends most of its listing there: a large block's calls are spread over
// the caller and ParallelFor's helpers (still one call per entry); a small one, where waking a
// helper costs more than it saves, is read on the caller alone. A block may be begun ahead of
// need, so the helpers read it while the caller takes the block before. Any thread.

#include "platform/files/FileStatus.h"
#include "platform/threads/ParallelFor.h"

#include <functional>
#include <optional>
#include <span>

class FolderStatuses {
public:
    // Blocks of fewer names are read one by one on the calling thread, in finish().
    static constexpr qsizetype kSpreadFrom = 256;

    // Called with [from, to) once into[from] to into[to - 1] are filled, on the thread that read
    // them: work that needs the statuses and is itself a wait on the kernel (an index item made
    // from each) is spread with the reads, a span at a time, so work that wants a lock takes it
    // once a span rather than once an entry.
    using Then = std::function<void(qsizetype from, qsizetype to)>;

    // Begins filling into[i] with what FileStatus::at(folderFd, names[i], ...) answers: nothing
    // for an entry gone since it was listed or that cannot be examined. into holds as many items
    // as names; both, and the folder, stay until finish() has returned or the reading goes.
    FolderStatuses(int folderFd, std::span<const char* const> names, FileFields fields,
                   std::span<std::optional<FileStatus>> into, FileLinks links = FileLinks::NotFollowed,
                   FileFreshness freshness = FileFreshness::AsStat, Then then = {});
    // Stops: a status not yet begun is left as it was.
    ~FolderStatuses() = default;
    FolderStatuses(const FolderStatuses&) = delete;
    FolderStatuses& operator=(const FolderStatuses&) = delete;

    // Every status filled.
    void finish();

    // Begun and finished at once.
    static void read(int folderFd, std::span<const char* const> names, FileFields fields,
                     std::span<std::optional<FileStatus>> into, FileLinks links = FileLinks::NotFollowed,
                     FileFreshness freshness = FileFreshness::AsStat);

private:
    ParallelFor::Run _run;
};
