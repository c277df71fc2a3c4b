#include "platform/files/FolderStatuses.h"

#include "platform/threads/ParallelFor.h"

#include <cassert>

namespace {

// Items a thread takes at a time: small enough that the threads end together, large enough that
// taking them is no cost beside their calls.
constexpr qsizetype kSpan = 64;

} // namespace

void FolderStatuses::read(int folderFd, std::span<const char* const> names, FileFields fields,
                          std::span<std::optional<FileStatus>> into, FileLinks links, FileFreshness freshness)
{
    assert(into.size() == names.size() && "a status for every name");
    const auto readSpan = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            into[size_t(i)] = FileStatus::at(folderFd, names[size_t(i)], fields, links, freshness);
    };
    const auto count = qsizetype(names.size());
    if (count < kSpreadFrom) {
        readSpan(0, count);
        return;
    }
    ParallelFor::run(count, kSpan, readSpan);
}
