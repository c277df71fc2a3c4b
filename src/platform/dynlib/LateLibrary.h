#pragma once

// Shared libraries opened when first needed rather than linked into the program: every linked
// library costs each start its loading and relocation before main(), which is worth sparing for
// one that most runs never call (a decoder of a rare format, the keyring). A library is opened
// with all its symbols bound at once and never closed. Any thread; the caller opens each library
// once (a function-local static).

namespace LateLibrary {

// The library of that file name; null after one log line that begins with unavailable (what the
// user loses) and gives the loader's reason.
void* open(const char* fileName, const char* unavailable);

// The named function of an opened library; null after one log line as above.
void* symbol(void* library, const char* name, const char* unavailable);

// Sets function to the named function of an opened library, typed as its declaration; false when
// it is missing (logged).
template <typename Function>
bool resolve(void* library, Function*& function, const char* name, const char* unavailable)
{
    function = reinterpret_cast<Function*>(symbol(library, name, unavailable));
    return function != nullptr;
}

} // namespace LateLibrary
