/*
 * Wraps dlopen and dlsym so that a failure becomes one log line and a null result, which the
 * caller must test before using the library or function.
 */
#include "platform/dynlib/LateLibrary.h"

#include <QDebug>

#include <dlfcn.h>

namespace LateLibrary {

void* open(const char* fileName, const char* unavailable)
{
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qWarning("%s: %s", unavailable, dlerror());
    return library;
}

void* symbol(void* library, const char* name, const char* unavailable)
{
    void* found = dlsym(library, name);
    if (!found)
        qWarning("%s: the library lacks %s", unavailable, name);
    return found;
}

} // namespace LateLibrary
