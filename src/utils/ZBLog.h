#pragma once

// Logging and assertion hooks that stay in the calls for the reader's sake and do nothing: real
// failures are reported with qWarning where they happen.

template <typename... Args>
inline void ZBLog(Args&&...)
{
}

template <typename... Args>
inline void ZBAssert(Args&&...)
{
}

template <typename... Args>
inline void ZBLogRetainCount(Args&&...)
{
}
