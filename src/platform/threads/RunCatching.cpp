/*
 * Turns how a call ends, by return or by throw, into a bool.
 */
#include "platform/threads/RunCatching.h"

#include <QDebug>

#include <exception>

bool runCatching(const std::function<void()>& fn, const char* where)
{
    try {
        // An empty fn throws std::bad_function_call here, so it is logged and gives false.
        fn();
        return true;
    } catch (const std::exception& e) {
        qWarning("%s: uncaught exception: %s", where, e.what());
    } catch (...) {
        qWarning("%s: uncaught exception", where);
    }
    return false;
}
