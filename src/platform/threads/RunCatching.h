#pragma once

// Runs a function handed to another thread so that nothing it throws escapes into Qt's event loop
// or ends the process from a detached thread: the exception is logged and the call counts as
// failed. Private to the thread helpers.

#include <functional>

bool runCatching(const std::function<void()>& fn, const char* where);
