#pragma once

// The flag bits of a FileSystemEvent. The path tree treats a flag value of exactly
// MustScanSubDirs as "let the whole subtree go" and anything else as "check the folder's
// children", so the stream sends MustScanSubDirs alone when it lost track of a tree.

#include <QtGlobal>

namespace FileSystemEventFlag {

constexpr quint32 None = 0x00;
// Changes below the folder were lost or not watched: rescan it with everything below.
constexpr quint32 MustScanSubDirs = 0x01;
// Events were dropped by us or by the kernel (kept for consumers that read the bits; the
// inotify stream reports a lost queue as MustScanSubDirs alone, see above).
constexpr quint32 UserDropped = 0x02;
constexpr quint32 KernelDropped = 0x04;
// A watched path itself was deleted or moved away.
constexpr quint32 RootChanged = 0x20;

} // namespace FileSystemEventFlag
