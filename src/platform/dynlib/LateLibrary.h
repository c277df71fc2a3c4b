#pragma once

// Shared libraries opened when first needed rather than linked into the program: every linked
// library costs each start its loading and relocation before main(), which is worth sparing for
// one that most runs never call (a decoder of a rare format, the keyring). A library is opened
// with all its symbols bound at once and never closed. Any thread; the caller opens each library
// once (a function-local static).

#include <memory>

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

// The library opened and a table of its functions filled (Table::fill, true when it found every
// one); null when either fails (logged). A new table each call: call it once, from a
// function-local static, and keep the table for good.
template <typename Table>
const Table* openWithTable(const char* fileName, const char* unavailable)
{
    void* library = open(fileName, unavailable);
    if (!library)
        return nullptr;
    auto table = std::make_unique<Table>();
    if (!Table::fill(library, *table, unavailable))
        return nullptr;
    return table.release();
}

} // namespace LateLibrary

// Declares the struct Table for openWithTable: a member for each function that the list FUNCTIONS
// names (FUNCTIONS(F) applies F to each name), typed as the function's declaration and called
// through the table (table->name(...)), and the fill that resolves them all by their names.
#define VOSK_LATE_LIBRARY_TABLE(Table, FUNCTIONS)                                   \
    struct Table {                                                                  \
        FUNCTIONS(VOSK_LATE_LIBRARY_MEMBER)                                         \
        static bool fill(void* library, Table& table, const char* unavailable)      \
        {                                                                           \
            return true FUNCTIONS(VOSK_LATE_LIBRARY_RESOLVE);                       \
        }                                                                           \
    }
#define VOSK_LATE_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define VOSK_LATE_LIBRARY_RESOLVE(name) &&LateLibrary::resolve(library, table.name, #name, unavailable)
