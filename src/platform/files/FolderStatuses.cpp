#include "platform/files/FolderStatuses.h"

#include <cassert>

namespace {

// Items a thread takes at a time: small enough that the threads end together, large enough that
// taking them is no cost beside their calls.
constexpr qsizetype kSpan = 64;

} // namespace

FolderStatuses::FolderStatuses(int folderFd, std::span<const char* const> names, FileFields fields,
                               std::span<std::optional<FileStatus>> into, FileLinks links, FileFreshness freshness,
                               Then then)
{
    assert(into.size() == names.size() && "a status for every name");
    const auto count = qsizetype(names.size());
    // A run of one span is left whole to the caller.
    _run = ParallelFor::Run(count, count < kSpreadFrom ? count : kSpan,
                            [=, then = std::move(then)](qsizetype from, qsizetype to) {
                                for (qsizetype i = from; i < to; ++i)
                                    into[size_t(i)] = FileStatus::at(folderFd, names[size_t(i)], fields, links,
                                                                     freshness);
                                if (then)
                                    then(from, to);
                            });
}

void FolderStatuses::finish()
{
    _run.finish();
}

void FolderStatuses::read(int folderFd, std::span<const char* const> names, FileFields fields,
                          std::span<std::optional<FileStatus>> into, FileLinks links, FileFreshness freshness)
{
    FolderStatuses(folderFd, names, fields, into, links, freshness).finish();
}
