#pragma once

// Whether a thread counts itself in gThreadCount, the count the query server's shut-down waits
// to fall to 0 (platform/threads/ProcessState.h).

enum class ThreadCounting { NotCounted, Counted };
